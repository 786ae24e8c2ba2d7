#include "net/admission.h"

#include <cstring>

int JoinerState = JS_NONE;
ConnectionSlot ConnectionSlots[CONNECTION_SLOTS];

void ClearConnectionSlots() { memset(ConnectionSlots, 0, sizeof ConnectionSlots); }

void JoinerFrameReceived(int joinerIndex, int length, const uint8_t* frame) {
  // The handshake, password and data checks come with the admission work.
  // Until then nobody is admitted: the frames are ignored and the connection
  // times out in the joiner table.
  (void)joinerIndex;
  (void)length;
  (void)frame;
}
