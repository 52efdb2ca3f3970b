/*
 * Into MIPS16e code and its branch to itself: the console's fatal stop.
 */
	.set	noreorder
	.globl	start
start:
	jalx	spin
	nop
	.set	mips16
spin:	b	spin
