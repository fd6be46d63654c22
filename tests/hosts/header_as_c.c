/* The public C header on its own, compiled as strict C: a host that includes
 * nothing else must build. The prototypes are taken by address so that a
 * wrong signature fails here rather than in a host. */
#include "varnstead/engine.h"

typedef void (VARNSTEAD_CALL *SetParametersFunction)(double, double, int32_t, int32_t);
typedef SAFEARRAY* (VARNSTEAD_CALL *ConvertDataFunction)(const char*, const char*, char, int32_t);
typedef int32_t (VARNSTEAD_CALL *DetermineIdentifierFunction)(const char*);

int main(void) {
  SetParametersFunction setParameters = SetParameters;
  ConvertDataFunction convertData = ConvertData;
  DetermineIdentifierFunction determineIdentifier = DetermineIdentifier;
  SAFEARRAYBOUND bound;
  bound.cElements = 0;
  bound.lLbound = 0;
  (void)bound;
  return setParameters != 0 && convertData != 0 && determineIdentifier != 0 && VT_UI1 == 17 ? 0 : 1;
}
