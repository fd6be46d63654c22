/* A host in C: convert a raw log to compact records through the plain
 * exports and print the size of the result and its last byte.
 * Usage: plain_host LOG */
#include <stdio.h>

#include <varnstead/engine.h>

int main(int argc, char** argv) {
  SAFEARRAY* array;
  LONG upper = -1;
  unsigned char* bytes = NULL;
  if (argc != 2) {
    fputs("usage: plain_host LOG\n", stderr);
    return 2;
  }

  /* Sample offset and scale, path limit and path resolution. */
  SetParameters(2048.0, 512.0, 1000, 100);
  /* No companion log; record times counted from 2015-06-01T00:00:00Z. */
  array = ConvertData(argv[1], "", 'c', 1433116800);
  if (array == NULL) {
    fprintf(stderr, "%s: no usable raw log\n", argv[1]);
    return 1;
  }
  SafeArrayGetUBound(array, 1, &upper);
  SafeArrayAccessData(array, (void**)&bytes);
  printf("%ld bytes, last 0x%02x\n", (long)upper + 1, bytes[upper]);
  SafeArrayUnaccessData(array);
  SafeArrayDestroy(array);
  return 0;
}
