#include "sender/send_entry.h"

extern "C" DELVORAK_API int KVR_DllCall(const char*, SpoolerPrinter**, SendOptions*,
                                        int32_t* status) {
  *status = kStatusOpenFile;
  return 0;
}
