// Reassembly of received frames, fed straight into a peer's buffer.
#include "net/framing.h"

#include <gtest/gtest.h>

#include "net/tests/nettest.h"

namespace {

// Frames of every length 1-255, each with its own bytes.
std::vector<uint8_t> EveryLengthStream() {
  std::vector<uint8_t> stream;
  for (int length = 1; length <= 255; ++length) AppendFrame(&stream, PatternFrame(0, length, length));
  return stream;
}

// The frame of length n is expected at index n - 1, so a lost, doubled or swapped frame shows as a
// mismatch. The size check returns before the loop can index past the end.
void ExpectEveryLength(const std::vector<ReceivedFrame>& frames) {
  ASSERT_EQ(frames.size(), 255u);
  for (int length = 1; length <= 255; ++length) {
    EXPECT_EQ(frames[(size_t)length - 1].bytes, PatternFrame(0, length, length)) << "frame " << length;
  }
}

TEST(Framing, EveryLengthComesOutWholeAndInOrderHoweverTheStreamIsCut) {
  std::vector<uint8_t> stream = EveryLengthStream();
  // Pieces of 1 byte cut the stream at every byte boundary; the larger ones
  // join several frames, or parts of two, into one read.
  for (int piece : {1, 2, 3, 5, 64, 255, 256, 257, 1000, 4096, (int)stream.size()}) {
    SCOPED_TRACE(piece);
    Received().clear();
    ReceiveBuffer* buffer = NewReceiveBuffer();
    for (size_t at = 0; at < stream.size(); at += (size_t)piece) {
      // The last piece is cut to what is left. The stream has 32640 frame bytes and 255 length
      // bytes, 32895 in all, so pieces of 4096 end with one of 127.
      int count = (int)std::min(stream.size() - at, (size_t)piece);
      ASSERT_EQ(FeedReceived(buffer, 7, stream.data() + at, count, CollectFrame), 0);
    }
    // The stream ends on a frame boundary, so no byte may stay held, and the current buffer is set
    // only while frames are handed out.
    EXPECT_EQ(buffer->held, 0);
    EXPECT_EQ(CurrentReceiveBuffer, nullptr);
    ExpectEveryLength(Received());
    for (const ReceivedFrame& f : Received()) ASSERT_EQ(f.index, 7);
    FreeReceiveBuffer(buffer);
  }
}

TEST(Framing, AFullFrameThenALoneLengthByteWaitsForTheRest) {
  std::vector<uint8_t> stream;
  AppendFrame(&stream, PatternFrame(1, 1, 255));
  AppendFrame(&stream, PatternFrame(1, 2, 9));
  ReceiveBuffer* buffer = NewReceiveBuffer();
  Received().clear();
  // 257 bytes are the length byte and 255 bytes of the first frame, then the length byte of the
  // second. That one byte is held and already gives the frame length 9.
  ASSERT_EQ(FeedReceived(buffer, 0, stream.data(), 257, CollectFrame), 0);
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(buffer->held, 1);
  EXPECT_EQ(buffer->frameLength, 9);
  ASSERT_EQ(FeedReceived(buffer, 0, stream.data() + 257, (int)stream.size() - 257, CollectFrame), 0);
  ASSERT_EQ(Received().size(), 2u);
  EXPECT_EQ(Received()[1].bytes, PatternFrame(1, 2, 9));
  FreeReceiveBuffer(buffer);
}

TEST(Framing, AZeroLengthIsAFramingErrorAfterTheFramesBeforeIt) {
  std::vector<uint8_t> stream;
  AppendFrame(&stream, PatternFrame(2, 1, 4));
  stream.push_back(0);
  AppendFrame(&stream, PatternFrame(2, 2, 4));
  // The first frame takes 5 bytes and the zero is the sixth. Split 0 begins with an empty read, 5
  // cuts just before the zero, and 6 puts the zero in the first read.
  for (int split : {0, 5, 6}) {
    SCOPED_TRACE(split);
    ReceiveBuffer* buffer = NewReceiveBuffer();
    Received().clear();
    int first = FeedReceived(buffer, 0, stream.data(), split, CollectFrame);
    // Once the first read has reported the error nothing more is fed, so the frame after the zero
    // can't come out.
    int second = first ? 1 : FeedReceived(buffer, 0, stream.data() + split, (int)stream.size() - split, CollectFrame);
    EXPECT_EQ(first || second, 1);
    ASSERT_EQ(Received().size(), 1u);
    EXPECT_EQ(Received()[0].bytes, PatternFrame(2, 1, 4));
    EXPECT_EQ(CurrentReceiveBuffer, nullptr);
    FreeReceiveBuffer(buffer);
  }
}

TEST(Framing, MoreThanABufferInOneCallIsTakenInTurns) {
  std::vector<uint8_t> stream;
  for (int n = 0; n < 100; ++n) AppendFrame(&stream, PatternFrame(3, n, 200));
  // 100 frames of 201 bytes make 20100 bytes. The check keeps the test meaningful if the buffer is
  // ever made larger.
  ASSERT_GT(stream.size(), (size_t)RECEIVE_BUFFER_BYTES * 4);
  ReceiveBuffer* buffer = NewReceiveBuffer();
  Received().clear();
  ASSERT_EQ(FeedReceived(buffer, 0, stream.data(), (int)stream.size(), CollectFrame), 0);
  ASSERT_EQ(Received().size(), 100u);
  for (int n = 0; n < 100; ++n) EXPECT_EQ(Received()[(size_t)n].bytes, PatternFrame(3, n, 200));
  FreeReceiveBuffer(buffer);
}

// A frame handler that closes its own peer on the first frame: the rest of
// that peer's buffer is never read again (the sanitizers watch the freed one).
void CloseOwnPeer(int index, int length, const uint8_t* frame) {
  // The frame is copied before the close, which takes away the peer's receive buffer.
  CollectFrame(index, length, frame);
  ClosePeer(&IPClientTable[index], 1);
}

TEST(Framing, AHandlerThatClosesItsPeerStopsTheHandOut) {
  TempFolder folder;
  IPClientCount = 1;
  ClearPeerRecord(&IPClientTable[0]);
  IPClientTable[0].receiveBuffer = NewReceiveBuffer();
  std::vector<uint8_t> stream;
  for (int n = 0; n < 3; ++n) AppendFrame(&stream, PatternFrame(4, n, 10));
  Received().clear();
  // The index passed here must be the peer's place in the table, since the handler closes by it.
  // Being closed halfway is no framing error, so the result is 0 with two frames left unread.
  EXPECT_EQ(FeedReceived(IPClientTable[0].receiveBuffer, 0, stream.data(), (int)stream.size(), CloseOwnPeer), 0);
  EXPECT_EQ(Received().size(), 1u);
  EXPECT_EQ(IPClientTable[0].receiveBuffer, nullptr);
  EXPECT_EQ(CurrentReceiveBuffer, nullptr);
  const MessageLine* line = FindMessage("OK : Avoiding buffer crash");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->colour, &ColourPaleRed);
  IPClientCount = 0;
}

}  // namespace
