/* A plain C host of varnstead.engine.dll, as a Windows program that knows
 * only the exports' names would use it: LoadLibraryA, GetProcAddress, the
 * automation array read through OLE Automation and destroyed by the host.
 *
 *   varnstead_test_host DLL GOLDEN_DIR RECORDING_DIR
 *
 * Converts the golden logs at both levels through SetParameters and
 * ConvertData and compares the arrays with the committed results, then asks
 * DetermineIdentifier for the start of the recording in RECORDING_DIR.
 * Prints one line per check and exits with 1 when any fails. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <oleauto.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The calling convention is part of each type: under 32-bit __stdcall the called function removes
   the arguments, so a mismatch with the library would unbalance the stack. */
typedef void(__stdcall* SetParametersFunction)(double, double, int32_t, int32_t);
typedef SAFEARRAY*(__stdcall* ConvertDataFunction)(const char*, const char*, char, int32_t);
typedef int32_t(__stdcall* DetermineIdentifierFunction)(const char*);

/* The compact parameters the golden results were made with: pathCeiling is
 * pathLimit x pathResolution, pathScale is pathResolution. */
static const double kSampleOffset = 12.25;
static const double kSampleScale = 409.6;
static const int32_t kPathLimit = 2000;
static const int32_t kPathResolution = 1000;
static const int32_t kTimeBase = 1433145600; /* 2015-06-01T08:00:00Z */

/* Raised by Check alone and turned into the exit code at the end of main, so a failed check does
   not stop the ones after it. */
static int failures = 0;

static void Check(int passed, const char* what, const char* detail) {
  printf("%s %s%s%s\n", passed ? "ok  " : "FAIL", what, detail[0] ? ": " : "", detail);
  if (!passed) ++failures;
}

/* A size of -1 marks a file that could not be read, which keeps it apart from an empty file of
   size 0. The holder of the buffer frees the bytes. */
typedef struct {
  unsigned char* bytes;
  long size;
} Buffer;

static Buffer ReadWholeFile(const char* path) {
  Buffer buffer = {NULL, -1};
  FILE* file = fopen(path, "rb");
  if (file == NULL) return buffer;
  if (fseek(file, 0, SEEK_END) == 0) {
    const long size = ftell(file);
    if (size >= 0 && fseek(file, 0, SEEK_SET) == 0) {
      /* An empty file still asks for one byte, since malloc(0) may return NULL and would then look
         like a failure. */
      buffer.bytes = (unsigned char*)malloc(size > 0 ? (size_t)size : 1);
      if (buffer.bytes != NULL && fread(buffer.bytes, 1, (size_t)size, file) == (size_t)size) {
        /* Set only after the whole file has been read, so a short read leaves the size at -1. */
        buffer.size = size;
      }
    }
  }
  fclose(file);
  return buffer;
}

/* Everything a host may look at in the array, against the expected bytes. */
static void CheckArray(SAFEARRAY* array, const Buffer* expected, const char* what) {
  char detail[200] = "";
  LONG lower = -1;
  LONG upper = -1;
  VARTYPE type = VT_EMPTY;
  unsigned char* data = NULL;
  if (array == NULL) {
    Check(0, what, "no array");
    return;
  }
  /* Each property is checked through the OLE Automation call and, where the descriptor has a field
     for it, in the structure itself, because a host may read either. */
  Check(SafeArrayGetDim(array) == 1 && array->cDims == 1, what, "one dimension");
  Check(SafeArrayGetLBound(array, 1, &lower) == S_OK && lower == 0 &&
            array->rgsabound[0].lLbound == 0,
        what, "lower bound 0");
  /* Bounds are inclusive: a result of 94 bytes has upper bound 93 and 94 elements. */
  Check(SafeArrayGetUBound(array, 1, &upper) == S_OK && upper == expected->size - 1 &&
            array->rgsabound[0].cElements == (ULONG)expected->size,
        what, "one element per result byte");
  Check(SafeArrayGetElemsize(array) == 1 && array->cbElements == 1, what, "one-byte elements");
  Check(SafeArrayGetVartype(array, &type) == S_OK && type == VT_UI1, what, "element type VT_UI1");
  if (SafeArrayAccessData(array, (void**)&data) == S_OK) {
    /* Stops at the first difference, so i equals the expected size only when all bytes match;
       otherwise it is the offset reported. */
    LONG i = 0;
    while (i < expected->size && data[i] == expected->bytes[i]) ++i;
    if (i < expected->size) snprintf(detail, sizeof detail, "bytes differ from offset %ld", (long)i);
    Check(i == expected->size, what, detail[0] ? detail : "bytes as committed");
    SafeArrayUnaccessData(array);
  } else {
    Check(0, what, "SafeArrayAccessData failed");
  }
  /* Comes after SafeArrayUnaccessData because an array that is still locked cannot be destroyed.
     This also ends the caller's ownership of the array. */
  Check(SafeArrayDestroy(array) == S_OK, what, "destroyed by the host");
}

/* The expected file is named after the log plus the suffix, so morning.log with .full is compared
   with morning.log.full in the same folder. */
static void ConvertGolden(ConvertDataFunction convertData, const char* goldenDir, const char* log,
                          const char* companion, char mode, const char* suffix) {
  char logPath[MAX_PATH];
  char companionPath[MAX_PATH] = "";
  char expectedPath[MAX_PATH];
  char what[MAX_PATH + 16];
  Buffer expected;
  snprintf(logPath, sizeof logPath, "%s\\%s", goldenDir, log);
  /* Without a companion the path stays an empty string; joining it regardless would pass the
     folder itself. */
  if (companion[0]) snprintf(companionPath, sizeof companionPath, "%s\\%s", goldenDir, companion);
  snprintf(expectedPath, sizeof expectedPath, "%s\\%s%s", goldenDir, log, suffix);
  snprintf(what, sizeof what, "%s mode %c", log, mode);
  expected = ReadWholeFile(expectedPath);
  /* An empty expected file is refused as well, so a truncated golden result cannot pass as a
     match. */
  if (expected.size <= 0) {
    Check(0, what, "expected result missing");
    return;
  }
  /* The new array goes straight to CheckArray, which destroys it; nothing here may use it
     afterwards. */
  CheckArray(convertData(logPath, companionPath, mode, kTimeBase), &expected, what);
  free(expected.bytes);
}

static DWORD WINAPI Idle(LPVOID unused) {
  (void)unused;
  return 0;
}

/* A thread started and ended while the DLL is loaded brings it the thread
 * notifications, which must leave it as it was. */
static void StartAndEndAThread(void) {
  /* The wait makes sure the thread has ended, not merely started, before the conversions begin. */
  HANDLE thread = CreateThread(NULL, 0, Idle, NULL, 0, NULL);
  Check(thread != NULL && WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0,
        "a thread comes and goes", "");
  if (thread != NULL) CloseHandle(thread);
}

int main(int argc, char** argv) {
  HMODULE library;
  SetParametersFunction setParameters;
  ConvertDataFunction convertData;
  DetermineIdentifierFunction determineIdentifier;
  char pattern[MAX_PATH];
  char detail[64];
  int32_t start;
  if (argc != 4) {
    fprintf(stderr, "usage: varnstead_test_host DLL GOLDEN_DIR RECORDING_DIR\n");
    return 2;
  }
  library = LoadLibraryA(argv[1]);
  if (library == NULL) {
    printf("FAIL LoadLibraryA %s: error %lu\n", argv[1], (unsigned long)GetLastError());
    return 1;
  }
  /* The step through void (*)(void) is the generic function pointer form that compilers accept
     without a warning about mismatched function types. */
  setParameters = (SetParametersFunction)(void (*)(void))GetProcAddress(library, "SetParameters");
  convertData = (ConvertDataFunction)(void (*)(void))GetProcAddress(library, "ConvertData");
  determineIdentifier =
      (DetermineIdentifierFunction)(void (*)(void))GetProcAddress(library, "DetermineIdentifier");
  Check(setParameters != NULL, "GetProcAddress SetParameters", "");
  Check(convertData != NULL, "GetProcAddress ConvertData", "");
  Check(determineIdentifier != NULL, "GetProcAddress DetermineIdentifier", "");
  /* Tested after the three checks, so one run names every export that is absent. */
  if (setParameters == NULL || convertData == NULL || determineIdentifier == NULL) return 1;

  StartAndEndAThread();
  /* ConvertData takes only the time base, so the other four numbers must be set before the compact
     conversions. */
  setParameters(kSampleOffset, kSampleScale, kPathLimit, kPathResolution);
  ConvertGolden(convertData, argv[2], "morning.log", "", 'f', ".full");
  ConvertGolden(convertData, argv[2], "partial.log", "", 'f', ".full");
  ConvertGolden(convertData, argv[2], "header-and-one-byte.log", "", 'f', ".full");
  ConvertGolden(convertData, argv[2], "arbitrary-bytes.log", "", 'f', ".full");
  ConvertGolden(convertData, argv[2], "morning.log", "morning-next.log", 'c', ".compact");
  ConvertGolden(convertData, argv[2], "partial.log", "", 'c', ".compact");
  ConvertGolden(convertData, argv[2], "header-and-one-byte.log", "", 'c', ".compact");
  ConvertGolden(convertData, argv[2], "arbitrary-bytes.log", "partial.log", 'c', ".compact");
  Check(convertData("no such log", "", 'f', 0) == NULL, "missing log", "null array");

  snprintf(pattern, sizeof pattern, "%s\\*", argv[3]);
  start = determineIdentifier(pattern);
  snprintf(detail, sizeof detail, "%ld", (long)start);
  /* The same instant as kTimeBase, 2015-06-01T08:00:00Z. */
  Check(start == 1433145600, "DetermineIdentifier of the recording", detail);
  start = determineIdentifier("no such folder\\*");
  snprintf(detail, sizeof detail, "%ld", (long)start);
  /* 2147483647 is the largest int32_t, the answer expected when there is no recording to date. */
  Check(start == 2147483647, "DetermineIdentifier of a missing folder", detail);

  /* Last use of the library: the three function pointers are invalid once it is unloaded. */
  Check(FreeLibrary(library) != 0, "FreeLibrary", "");
  printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
