/*
 * A loader in miniature: start-up sets Config's K0 to 3, moves the image to
 * its link address when it runs elsewhere (cache pass and sync after the
 * move), zeroes the globals block and enters boot_main, which copies a tiny
 * kernel to the kernel load address with a function named like the LZMA
 * decoder's, passes the caches over it and jumps to it. The kernel sets v0
 * to 0x600d and halts.
 */
#include "hw/mips32.h"
#include "hw/target/cache_ops.h"
	.set	noreorder
	.set	noat

	.section .startup, "ax"
	.globl	startup
startup:
	mfc0	$t0, CP0_REG(CP0_CONFIG)
	li	$t1, CCA_CACHEABLE_NONCOHERENT
	ins	$t0, $t1, CONFIG_K0_SHIFT, CONFIG_K0_WIDTH
	mtc0	$t0, CP0_REG(CP0_CONFIG)
	ehb
	la	$t0, 1f
	bal	1f
	nop
1:	subu	$t1, $ra, $t0
	beqz	$t1, 3f
	nop
	la	$t2, link_address
	la	$t3, globals
	addu	$t4, $t2, $t1
2:	lw	$t5, 0($t4)
	sw	$t5, 0($t2)
	addiu	$t4, $t4, 4
	addiu	$t2, $t2, 4
	slt	$t5, $t2, $t3
	bnez	$t5, 2b
	nop
	la	$t2, link_address
	cache_writeback_invalidate $t2, $t3
	sync
3:	la	$t2, globals
	la	$t3, globals_end
4:	sw	$zero, 0($t2)
	addiu	$t2, $t2, 4
	bne	$t2, $t3, 4b
	nop
	la	$sp, initial_sp
	la	$t9, boot_main
	jr	$t9
	nop

	.text
	.globl	boot_main
	.type	boot_main, @function
boot_main:
	la	$t0, kernel
	la	$t1, kernel_end
	la	$t2, kernel_load_address
	jal	LzmaDec_Mini
	nop
	la	$t2, kernel_load_address
	addiu	$t3, $t2, kernel_end - kernel
	cache_writeback_invalidate $t2, $t3, 1
	la	$t9, kernel_load_address
	jr	$t9
	nop
	.size	boot_main, . - boot_main

/* Copies the words from t0 up to t1 to t2: 5 instructions a word, then 2. */
	.type	LzmaDec_Mini, @function
LzmaDec_Mini:
1:	lw	$t3, 0($t0)
	addiu	$t0, $t0, 4
	sw	$t3, 0($t2)
	bne	$t0, $t1, 1b
	addiu	$t2, $t2, 4
	jr	$ra
	nop
	.size	LzmaDec_Mini, . - LzmaDec_Mini

kernel:
	li	$v0, 0x600d
1:	b	1b
	nop
kernel_end:
