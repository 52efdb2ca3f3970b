/*
 * A loop of s1 passes (s1 at least 1) of three instructions, then a halt:
 * 1 + 3 x s1 + 2 instructions in all, the halt loop's one pass included.
 */
	.set	noreorder
	.globl	start
start:
	move	$t0, $s1
1:	addiu	$t0, $t0, -1
	bnez	$t0, 1b
	nop
halt:	b	halt
	nop
