/* Keeps the type manifest, which nothing in the library refers to, through --gc-sections. Given
   with -T, a script that ends in INSERT adds to the linker's own script instead of replacing it. */
SECTIONS
{
  .vesk.type : { KEEP(*(.vesk.type)) }
}
INSERT BEFORE .data;
