/*
 * One wrong access, chosen by s0, each in a slot of eight instructions;
 * s0 = 13 copies the word at s1 to s2 and halts, an access that is fine
 * when both lie in RAM.
 */
#include "hw/mips32.h"
#include "hw/uart.h"

#define LSR	(UART_REG_STRIDE * UART_LSR)
#define THR	(UART_REG_STRIDE * UART_THR)
#define FCR	(UART_REG_STRIDE * 2)

	.set	noreorder
	.set	noat
	.globl	start
start:
	li	$t0, KSEG1 | UART_PHYS
	la	$t1, cases
	sll	$t2, $s0, 5
	addu	$t1, $t1, $t2
	jr	$t1
	nop

	.macro	slot
	.balign	32
	.endm
cases:
	slot				/* 0: load past the end of 64 MiB of RAM */
	lui	$t1, 0x8400
	lw	$v0, 0($t1)
	b	halt
	nop
	slot				/* 1: store past the end, through kseg1 */
	lui	$t1, 0xa400
	sw	$zero, 0($t1)
	b	halt
	nop
	slot				/* 2: jump where no memory is */
	lui	$t1, 0x8500
	jr	$t1
	nop
	slot				/* 3: a byte store to THR */
	sb	$zero, THR($t0)
	b	halt
	nop
	slot				/* 4: a load of THR */
	lw	$v0, THR($t0)
	b	halt
	nop
	slot				/* 5: a store to LSR */
	sw	$zero, LSR($t0)
	b	halt
	nop
	slot				/* 6: a half-word load of LSR */
	lhu	$v0, LSR($t0)
	b	halt
	nop
	slot				/* 7: a store to another UART register (FCR) */
	sw	$zero, FCR($t0)
	b	halt
	nop
	slot				/* 8: kuseg once ERL and EXL are clear: no TLB entry */
	mtc0	$zero, CP0_REG(CP0_STATUS)
	ehb
	lw	$v0, 0x100($zero)
	b	halt
	nop
	slot				/* 9: return to the boot monitor */
	jr	$ra
	nop
	slot				/* 10: kseg2 */
	lui	$t1, 0xc000
	lw	$v0, 0($t1)
	b	halt
	nop
	slot				/* 11: break */
	break
	b	halt
	nop
	slot				/* 12: a misaligned load */
	lui	$t1, 0x8010
	lw	$v0, 2($t1)
	b	halt
	nop
	slot				/* 13: copy a word from s1 to s2 */
	lw	$v0, 0($s1)
	sw	$v0, 0($s2)
	b	halt
	nop
	slot
halt:	b	halt
	nop
