/* A 32-bit host converting large logs through ConvertData, such as a 1 GiB
 * log at level full (a week at 100 Hz, a result of 602 MB) or a log of
 * 2,147,483,646 bytes, the largest usable, at level compact (525 MB). In the
 * 2 GiB of address space of a plain 32-bit process such results fit only
 * when they are held once, and only up to the largest free run of addresses.
 *
 *   varnstead_large_log_host DLL FOLDER MODE:SIZE...
 *
 * The logs are made in FOLDER as sparse files: a header, one record whose
 * byte j holds j, then zero bytes up to the size. Prints one line per check
 * and exits with 1 when any fails. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <oleauto.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef SAFEARRAY*(__stdcall* ConvertDataFunction)(const char*, const char*, char, int32_t);
typedef void(__stdcall* SetParametersFunction)(double, double, int32_t, int32_t);

static int failures = 0;

static void Check(int passed, const char* what, const char* detail) {
  printf("%s %s: %s\n", passed ? "ok  " : "FAIL", what, detail);
  fflush(stdout);
  if (!passed) ++failures;
}

/* The log's first 672 bytes: a header of "H" and record 0 of bytes 0..159. */
static void LogFront(unsigned char* front) {
  int j;
  memset(front, 'H', 512);
  for (j = 0; j < 160; ++j) front[512 + j] = (unsigned char)j;
}

static int MakeSparseLog(const char* path, LONGLONG size) {
  unsigned char front[672];
  DWORD written = 0;
  LARGE_INTEGER end;
  int made;
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 0;
  LogFront(front);
  end.QuadPart = size;
  made = WriteFile(file, front, sizeof front, &written, NULL) && written == sizeof front &&
         SetFilePointerEx(file, end, NULL, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  return made;
}

/* The output record of record 0 as the level makes it, where it copies
 * bytes: full records copy 0..30, 37..96 and 157..159; compact records end
 * in 157..159. */
static int FirstRecordAsExpected(const unsigned char* record, char mode) {
  int j;
  if (mode == 'c') return record[38] == 157 && record[39] == 158 && record[40] == 159;
  for (j = 0; j < 31; ++j)
    if (record[j] != j) return 0;
  for (j = 31; j < 91; ++j)
    if (record[j] != j + 6) return 0;
  return record[91] == 157 && record[92] == 158 && record[93] == 159;
}

static void ConvertLargeLog(ConvertDataFunction convertData, const char* folder, LONGLONG size,
                            char mode, LONG recordSize) {
  char path[MAX_PATH];
  char what[96];
  char detail[160];
  const LONG records = (LONG)((size - 512) / 160);
  const LONG expectedLength = 512 + recordSize * records + ((size - 512) % 160 != 0 ? 1 : 0);
  unsigned char front[672];
  unsigned char* data = NULL;
  LONG upper = -1;
  SAFEARRAY* array;
  snprintf(path, sizeof path, "%s\\large-%c.log", folder, mode);
  snprintf(what, sizeof what, "a log of %lld bytes, mode %c", (long long)size, mode);
  if (!MakeSparseLog(path, size)) {
    Check(0, what, "cannot make the sparse log");
    return;
  }
  array = convertData(path, "", mode, 0);
  if (array == NULL) {
    Check(0, what, "no array");
  } else {
    SafeArrayGetUBound(array, 1, &upper);
    snprintf(detail, sizeof detail, "%ld elements, %ld expected", (long)upper + 1, (long)expectedLength);
    Check(upper + 1 == expectedLength, what, detail);
    LogFront(front);
    if (SafeArrayAccessData(array, (void**)&data) == S_OK) {
      Check(memcmp(data, front, 512) == 0, what, "the header first");
      Check(FirstRecordAsExpected(data + 512, mode), what, "record 0 next");
      Check(data[expectedLength - 1] == 0x31, what, "the partial-record marker last");
      SafeArrayUnaccessData(array);
    }
    Check(SafeArrayDestroy(array) == S_OK, what, "destroyed by the host");
  }
  DeleteFileA(path);
}

int main(int argc, char** argv) {
  HMODULE library;
  ConvertDataFunction convertData;
  SetParametersFunction setParameters;
  int i;
  if (argc < 4) {
    fprintf(stderr, "usage: varnstead_large_log_host DLL FOLDER MODE:SIZE...\n");
    return 2;
  }
  library = LoadLibraryA(argv[1]);
  if (library == NULL) {
    printf("FAIL LoadLibraryA %s: error %lu\n", argv[1], (unsigned long)GetLastError());
    return 1;
  }
  convertData = (ConvertDataFunction)(void (*)(void))GetProcAddress(library, "ConvertData");
  setParameters = (SetParametersFunction)(void (*)(void))GetProcAddress(library, "SetParameters");
  if (convertData == NULL || setParameters == NULL) {
    printf("FAIL GetProcAddress\n");
    return 1;
  }
  setParameters(0.0, 4096.0, 1000, 100);
  for (i = 3; i < argc; ++i) {
    const char mode = argv[i][0];
    const LONGLONG size = _atoi64(argv[i] + 2);
    ConvertLargeLog(convertData, argv[2], size, mode, mode == 'c' ? 41 : 94);
  }
  FreeLibrary(library);
  printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
