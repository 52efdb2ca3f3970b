# Sourced by the project's shell tools: the fixed numbers of the memory map
# and the hardware, read from the headers that own them, and the symbols of a
# linked image, and a little-endian number in a file. The caller sets $me (its name, for messages) and $top (the
# top of the source tree), and $cross (the cross prefix) for image_symbol.
# Each prints its value, or says why not and fails: call them as
#   room=$(fact LINK_ADDRESS) || exit 1

# fact NAME [HEADER]: a header's #define as a decimal number (the header is
# relative to the top of the tree; default the memory map's boot/layout.h).
fact() {
    fact_v=$(printf '#include "%s"\n%s\n' "${2:-boot/layout.h}" "$1" |
        cpp -P -undef -D__ASSEMBLER__ -I "$top" - 2>&1) || {
        echo "$me: cannot read $1 from ${2:-boot/layout.h}: $fact_v" >&2
        return 1
    }
    fact_v=$(printf '%s' "$fact_v" | tr -s '\n\t' '  ')
    fact_v=${fact_v# }
    # A name no header defines comes back as itself: a number starts with a
    # digit or a parenthesis and holds nothing but numbers and operators.
    case $fact_v in
        [!0-9\(]* | *[!0-9A-Fa-fxX\ \(\)\|\&\<\>+*/-]* | "")
            echo "$me: ${2:-boot/layout.h} defines no number $1" >&2
            return 1 ;;
    esac
    echo $(($fact_v))
}

# image_symbol ELF NAME: a symbol's value in a linked image, as 8 hexadecimal
# digits without 0x (nm shows MIPS32 addresses sign-extended to 64 bits).
image_symbol() {
    sym_v=$("${cross}nm" "$1") || { echo "$me: ${cross}nm cannot read $1" >&2; return 1; }
    sym_v=$(printf '%s\n' "$sym_v" | awk -v s="$2" '$3 == s { print substr($1, length($1) - 7) }')
    [ -n "$sym_v" ] || { echo "$me: $1: no symbol $2" >&2; return 1; }
    echo "$sym_v"
}

# le_number FILE OFFSET COUNT: the little-endian number in COUNT bytes at
# OFFSET of FILE, in decimal (up to 64 bits, as the payload's size field).
le_number() {
    od -An -v -tu1 -j "$2" -N "$3" "$1" |
        awk '{ for (i = 1; i <= NF; i++) b[n++] = $i } END { v = 0; for (i = n - 1; i >= 0; i--) v = v * 256 + b[i]; printf "%.0f\n", v }'
}
