/*
 * The loader's two fixed addresses and its stack, for the scripts and tools
 * that do not run the preprocessor yet. The numbers are boot/layout.h's;
 * change them there and here together. The loader's own link takes them from
 * the header (memory_map.lds.h).
 */
link_address        = 0x81800000;   /* the image runs here */
kernel_load_address = 0x80060000;   /* the kernel is decoded and entered here */
stack_size          = 8192;
