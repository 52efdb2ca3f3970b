/*
 * One store where the boot arguments say: a0 the address, a1 the word.
 * Laid out like the loader (mini_loader.lds.S) and entered at its link
 * address, so start-up has nothing to move and boot_main stores at once.
 */
	.set	noreorder

	.section .startup, "ax"
	.globl	startup
startup:
	la	$t9, boot_main
	jr	$t9
	nop

	.text
	.globl	boot_main
	.type	boot_main, @function
boot_main:
	sw	$a1, 0($a0)
1:	b	1b
	nop
	.size	boot_main, . - boot_main
