/*
 * The loader's two fixed addresses and its stack. Everything else in the
 * memory map follows from these and from the image's length (loader.ld).
 */
link_address        = 0x81800000;   /* the image runs here */
kernel_load_address = 0x80060000;   /* the kernel is decoded and entered here */
stack_size          = 8192;
