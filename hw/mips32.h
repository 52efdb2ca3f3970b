/*
 * The MIPS32 architecture's facts that the loader and its simulator rely on:
 * coprocessor-0 registers and bits, named as the architecture names them, and
 * the fixed segments of the address space. Plain numbers, so that assembly,
 * C++ and the linker scripts all read them from here.
 */
#pragma once

/* Coprocessor-0 registers, select 0, by number. */
#define CP0_BADVADDR 8
#define CP0_COUNT    9
#define CP0_COMPARE  11
#define CP0_STATUS   12
#define CP0_CAUSE    13
#define CP0_EPC      14
#define CP0_CONFIG   16
#define CP0_WATCHLO  18
#define CP0_WATCHHI  19

/* Status */
#define STATUS_IE        0x00000001
#define STATUS_EXL       0x00000002
#define STATUS_ERL       0x00000004
#define STATUS_KSU_SHIFT 3
#define STATUS_KSU_WIDTH 2
#define STATUS_KSU       (((1 << STATUS_KSU_WIDTH) - 1) << STATUS_KSU_SHIFT)
#define STATUS_CU0       0x10000000

/* Config: K0, the cache coherency attribute of kseg0. */
#define CONFIG_K0_SHIFT           0
#define CONFIG_K0_WIDTH           3
#define CONFIG_K0                 (((1 << CONFIG_K0_WIDTH) - 1) << CONFIG_K0_SHIFT)
#define CCA_CACHEABLE_NONCOHERENT 3 /* write-back, write-allocate */

/*
 * kseg0 (cached) and kseg1 (uncached) both map the first 512 MiB of physical
 * memory; kseg2 begins where they end.
 */
#define KSEG0          0x80000000
#define KSEG1          0xA0000000
#define KSEG2          0xC0000000
#define KSEG_PHYS_MASK 0x1FFFFFFF

#ifdef __ASSEMBLER__
/* mtc0 and mfc0 take a coprocessor-0 register as $n. */
#define CP0_REG_(n) $##n
#define CP0_REG(n)  CP0_REG_(n)
#endif
