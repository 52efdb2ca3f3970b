/*
 * Reset entry. Runs before any stack exists, at whatever address the boot
 * monitor placed the image: every branch up to the final jump is relative,
 * link addresses serve only as data. Writes at/t registers, ra and sp only,
 * so a0 to a3 reach boot_main as the boot monitor passed them.
 */
#include "hw/mips32.h"
#include "hw/target/cache_ops.h"

	.section .startup, "ax"
	.set	noreorder
	.set	noat
	.globl	startup
	.type	startup, @function
startup:
	/* A known processor state: watch point, Cause, Status, Config, timer. */
	mtc0	$zero, CP0_REG(CP0_WATCHLO)
	mtc0	$zero, CP0_REG(CP0_WATCHHI)
	mtc0	$zero, CP0_REG(CP0_CAUSE)
	mfc0	$t0, CP0_REG(CP0_STATUS)
	lui	$t1, STATUS_CU0 >> 16
	or	$t0, $t0, $t1
	ins	$t0, $zero, 0, STATUS_KSU_SHIFT + STATUS_KSU_WIDTH	/* IE, EXL, ERL, KSU */
	mtc0	$t0, CP0_REG(CP0_STATUS)
	ehb
	mfc0	$t0, CP0_REG(CP0_CONFIG)
	li	$t1, CCA_CACHEABLE_NONCOHERENT
	ins	$t0, $t1, CONFIG_K0_SHIFT, CONFIG_K0_WIDTH
	mtc0	$t0, CP0_REG(CP0_CONFIG)
	nop
	mtc0	$zero, CP0_REG(CP0_COUNT)
	mtc0	$zero, CP0_REG(CP0_COMPARE)
	ehb

	/* Where are we? ra gets the run address of 1:, t0 its link address. */
	la	$t0, 1f
	bal	1f
	nop
1:	subu	$t1, $ra, $t0			/* displacement, modulo 2^32 */
	beqz	$t1, .Lprepare
	nop

	/* Move the image, and the gap up to the globals block, forward. */
	la	$t2, link_address
	la	$t3, globals
	addu	$t4, $t2, $t1			/* source: the run address */
.Lcopy:
	lw	$t5, 0($t4)
	addiu	$t4, $t4, 4
	addiu	$t2, $t2, 4
	slt	$t6, $t2, $t3			/* signed: both lie in kseg0 */
	bnez	$t6, .Lcopy
	sw	$t5, -4($t2)

	/* Make the moved bytes what instruction fetch sees. */
	la	$t2, link_address
	cache_writeback_invalidate $t2, $t3
	sync

.Lprepare:
	la	$t2, globals
	la	$t3, globals_end
.Lzero:
	beq	$t2, $t3, .Lrun
	nop
	sw	$zero, 0($t2)
	b	.Lzero
	addiu	$t2, $t2, 4

.Lrun:
	la	$sp, initial_sp
	la	$t9, boot_main
	/*
	 * A plain jr, not jr.hb: after a move, the lines it reaches at the
	 * link address were invalidated by the pass above and nothing has
	 * fetched from them since, so these cores fetch them afresh from the
	 * memory the data pass wrote back. Without a move nothing was rewritten.
	 */
	jr	$t9
	nop
	.size	startup, . - startup
