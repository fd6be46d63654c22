/* A host written in C, as a foreign program uses the library: it sets the
 * parameter store, converts a raw log at both levels through the plain
 * exports, reads each array through the automation array functions and
 * releases it. Checks what any host may rely on and exits non-zero on the
 * first thing that is wrong.
 *
 * Usage: c_host LOG WHOLE_RECORDS PARTIAL_BYTES */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "varnstead/engine.h"

#define CHECK(condition)                                                  \
  do {                                                                    \
    if (!(condition)) {                                                   \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      return 0;                                                           \
    }                                                                     \
  } while (0)

static unsigned char logHeader[512];

static int ReadLogHeader(const char* path) {
  FILE* file = fopen(path, "rb");
  size_t got;
  if (file == NULL) return 0;
  got = fread(logHeader, 1, sizeof logHeader, file);
  fclose(file);
  return got == sizeof logHeader;
}

/* Converts at one level and checks the array's shape and its bytes. */
static int ConvertAndCheck(const char* path, char mode, long recordSize, long wholeRecords,
                           long partialBytes) {
  const long expected = 512 + recordSize * wholeRecords + (partialBytes > 0 ? 1 : 0);
  SAFEARRAY* array = ConvertData(path, "", mode, 1400000000);
  LONG lower = -1;
  LONG upper = -1;
  LONG index;
  unsigned char element = 0;
  unsigned char* data = NULL;

  CHECK(array != NULL);
  CHECK(array->cDims == 1);
  CHECK(array->cbElements == 1);
  CHECK(array->rgsabound[0].cElements == (ULONG)expected);
  CHECK(SUCCEEDED(SafeArrayGetLBound(array, 1, &lower)));
  CHECK(SUCCEEDED(SafeArrayGetUBound(array, 1, &upper)));
  CHECK(lower == 0);
  CHECK(upper == expected - 1);

  /* Element by element, as a spreadsheet macro would read it... */
  for (index = 0; index < 512; ++index) {
    CHECK(SUCCEEDED(SafeArrayGetElement(array, &index, &element)));
    CHECK(element == logHeader[index]);
  }
  index = upper + 1;
  CHECK(SafeArrayGetElement(array, &index, &element) == DISP_E_BADINDEX);

  /* ...and all at once, as a C host would. */
  CHECK(SUCCEEDED(SafeArrayAccessData(array, (void**)&data)));
  CHECK(memcmp(data, logHeader, sizeof logHeader) == 0);
  if (partialBytes > 0) CHECK(data[expected - 1] == 0x31);
  CHECK(SafeArrayDestroy(array) == DISP_E_ARRAYISLOCKED);
  CHECK(SUCCEEDED(SafeArrayUnaccessData(array)));
  CHECK(SafeArrayDestroy(array) == S_OK);
  return 1;
}

int main(int argc, char** argv) {
  long wholeRecords;
  long partialBytes;
  if (argc != 4) {
    fprintf(stderr, "usage: c_host LOG WHOLE_RECORDS PARTIAL_BYTES\n");
    return 2;
  }
  wholeRecords = strtol(argv[2], NULL, 10);
  partialBytes = strtol(argv[3], NULL, 10);
  if (!ReadLogHeader(argv[1])) {
    fprintf(stderr, "cannot read the header of %s\n", argv[1]);
    return 2;
  }

  SetParameters(2048.0, 512.0, 1000, 100);
  if (!ConvertAndCheck(argv[1], 'c', 41, wholeRecords, partialBytes)) return 1;
  if (!ConvertAndCheck(argv[1], 'f', 94, wholeRecords, partialBytes)) return 1;
  if (ConvertData("no such raw log", "", 'c', 0) != NULL) return 1;
  if (ConvertData(NULL, NULL, 'c', 0) != NULL) return 1;
  if (DetermineIdentifier(NULL) != 2147483647) return 1;
  printf("c_host: %s converted at both levels\n", argv[1]);
  return 0;
}
