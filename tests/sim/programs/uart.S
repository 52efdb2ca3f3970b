/*
 * Sends five bytes through the UART, then halts. s0 = 0: each one as the
 * loader does (wait for THRE, store, wait again); s0 = 1: stored blindly.
 * The bytes are loaded signed, so 0x80 and 0xff go out as 0xffffff80 and
 * 0xffffffff.
 */
#include "hw/uart.h"

#define LSR	(UART_REG_STRIDE * UART_LSR)
#define THR	(UART_REG_STRIDE * UART_THR)

	.set	noreorder
	.globl	start
start:
	li	$t0, KSEG1 | UART_PHYS
	la	$t1, text
	la	$t2, text_end
1:	lb	$a0, 0($t1)
	bal	putc
	addiu	$t1, $t1, 1
	bne	$t1, $t2, 1b
	nop
2:	b	2b
	nop

putc:
	bnez	$s0, 4f
	nop
3:	lw	$t3, LSR($t0)
	andi	$t3, $t3, LSR_THRE
	beqz	$t3, 3b
	nop
4:	sw	$a0, THR($t0)
	bnez	$s0, 6f
	nop
5:	lw	$t3, LSR($t0)
	andi	$t3, $t3, LSR_THRE
	beqz	$t3, 5b
	nop
6:	jr	$ra
	nop

text:	.byte	0x61, 0x0a, 0x0d, 0x80, 0xff
text_end:
