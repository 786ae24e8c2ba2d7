// Sound service: one looping ring of 16-bit stereo frames at 44,100 Hz that
// the device plays over and over, and how far it has played. The program
// owns the ring and writes into it around the play position; the device only
// reads it. Nothing is queued to the device after it starts.
//
// Threads: the device reads the ring on a thread of its own. The program
// writes only frames away from the play position (music behind it, voices
// well ahead), so the two never touch one frame at once and no lock is held
// while the program mixes or decodes. Reading the position hands the device
// every frame the program wrote before the call.
#pragma once
#include <cstdint>
#include <vector>

// Opens the output device for 44,100 frames a second, two 16-bit channels,
// over the ring of frameCount frames (left, right interleaved). The device
// stays silent until SysSoundStart. 1 when open.
int SysSoundOpen(int16_t* ring, int frameCount);
// Starts playing the ring from the frame the position points at, looping
// without end. 1 when playing.
int SysSoundStart();
// Stops playing and puts the position back to 0 (the ring's first frame),
// as a reset of the device does.
void SysSoundReset();
void SysSoundClose();
// Frames the device has taken from the ring since it was opened or last
// reset; it never wraps (frame n of the ring plays at position n mod the ring
// length). -1 when no device is open.
int64_t SysSoundPosition();

// The null device for tests: while on, no real device is opened, the
// position stays where the test puts it (0 after a reset), and an open can be
// made to fail as a machine without sound does.
void SysUseNullSound(bool on);
void SysSetNullSoundPosition(int64_t frames);
void SysSetNullSoundOpenFails(bool fails);
// The null device plays frameCount frames as a real device takes them: the
// frames at the position are copied out of the ring (appended to heard,
// left and right interleaved) and the position moves on past them. Nothing
// plays while the device is closed.
void SysPlayNullSound(int frameCount, std::vector<int16_t>* heard);
