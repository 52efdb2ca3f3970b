/*
 * The demo kernel's first instruction, at the kernel load address. Gives it
 * a stack of its own past its image and hands a0 to a3 on untouched.
 */
	.section .text.entry, "ax"
	.set	noreorder
	.globl	demo_entry
	.type	demo_entry, @function
demo_entry:
	la	$sp, demo_stack_top
	j	demo_main
	nop
	.size	demo_entry, . - demo_entry
