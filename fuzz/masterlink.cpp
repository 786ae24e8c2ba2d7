// Master-server frames of any length and content on a host with guests,
// through the link's handler and the report worker's: nothing is read
// outside the frame, the tables keep their counts and the texts they keep
// end inside their fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/settingslinks.h"
#include "core/config.h"
#include "core/texts.h"
#include "net/admission.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/masterlink.h"
#include "net/masterreport.h"
#include "net/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    ResetTranslations();
    LinkSettings();
    SetConfigDefaults();
    ready = true;
  }
  MultiplayerActive = 1;
  MultiplayerHostFlag = 1;
  ResetMultiplayerState(4, 0);
  for (int c = 1; c < 4; ++c) GameConnections[c].userId = (uint32_t)c;
  // Frames as [length][bytes], each copied to a buffer of exactly its size.
  size_t at = 0;
  while (at < size) {
    int length = data[at++];
    if (length == 0) length = 1;
    if ((size_t)length > size - at) length = (int)(size - at);
    if (length == 0) break;
    std::vector<uint8_t> frame(data + at, data + at + length);
    at += (size_t)length;
    if (frame[0] & 1)
      MasterReportReply(0, length, frame.data());
    else
      MasterPacketReceived(0, length, frame.data());
    if (MasterAuthorisationCount < 0 || MasterAuthorisationCount > MASTER_AUTHORISATIONS) abort();
    for (int i = 0; i < MasterAuthorisationCount; ++i)
      if (!memchr(MasterAuthorisations[i].userName, 0, 24)) abort();
    if (!memchr(MasterReportReason, 0, sizeof MasterReportReason)) abort();
  }
  ClearMasterAuthorisations();
  return 0;
}
