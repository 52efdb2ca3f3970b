/*
 * The memory map's fixed numbers as linker symbols, for every linker script
 * run through the preprocessor: the code reads the two addresses as
 * link_address and kernel_load_address.
 */
#include "boot/layout.h"

link_address = LINK_ADDRESS;
kernel_load_address = KERNEL_LOAD_ADDRESS;
stack_size = STACK_SIZE;
