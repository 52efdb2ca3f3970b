/*
 * Cache maintenance for the simulator to record, then a halt.
 * s0 = 0: the loader's line routine over [s1, s2), the end rounded up,
 *         then one sync and one ehb;
 * s0 = 1: one line given Hit_Invalidate_I before Hit_Writeback_Inv_D;
 * s0 = 2: Hit_Writeback_Inv_D on one line, Hit_Invalidate_I on the next;
 * s0 = 3: two lines given both operations, the higher line first.
 */
#include "hw/target/cache_ops.h"
	.set	noreorder
	.globl	start
start:
	li	$t0, 1
	beq	$s0, $t0, 1f
	li	$t0, 2
	beq	$s0, $t0, 2f
	li	$t0, 3
	beq	$s0, $t0, 3f
	nop
	move	$t0, $s1
	move	$t1, $s2
	cache_writeback_invalidate $t0, $t1, 1
	sync
	ehb
	b	halt
	nop
1:	cache	hit_invalidate_i, 0($s1)
	cache	hit_writeback_inv_d, 0($s1)
	b	halt
	nop
2:	cache	hit_writeback_inv_d, 0($s1)
	cache	hit_invalidate_i, cache_line_size($s1)
	b	halt
	nop
3:	cache	hit_writeback_inv_d, cache_line_size($s1)
	cache	hit_invalidate_i, cache_line_size($s1)
	cache	hit_writeback_inv_d, 0($s1)
	cache	hit_invalidate_i, 0($s1)
halt:	b	halt
	nop
