/*
 * What follows the image end and is no part of the image: the globals block,
 * the stack and the decoder's workspace. For the loader's linker script and
 * the simulator's miniature of it, inside SECTIONS once image_end is set,
 * after hw/cache.h and image/memory_map.lds.h.
 */

/* The block is cleared by startup; the image carries none of it. On a
   line boundary, so that startup's cache pass, whose end is rounded
   down, still covers the last bytes it moved. */
globals = ALIGN(image_end, CACHE_LINE_SIZE);
globals_end = globals + GLOBALS_SIZE;
stack_top = globals_end + stack_size;
/* The stack pointer startup sets and the kernel gets back. */
initial_sp = stack_top - SP_RESERVE;
lzma_workspace = stack_top;
