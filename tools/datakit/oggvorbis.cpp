// Ogg Vorbis files from sound made in code, through libvorbisenc.
#include <cstdio>

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include "tools/datakit/datakit.h"

namespace {

// Encodes interleaved float sound as an Ogg Vorbis file at a variable bit rate. Frames enter the
// analysis state in chunks, come out as blocks, pass through the bitrate manager as packets, and
// gather in the stream state into pages, which WritePage stores header first, then body. A failed
// page write does not stop the encoding: it clears ok, which stops further page writes and turns
// the final result into 0.
bool WritePage(FILE* f, const ogg_page& page) {
  return fwrite(page.header, 1, (size_t)page.header_len, f) == (size_t)page.header_len &&
         fwrite(page.body, 1, (size_t)page.body_len, f) == (size_t)page.body_len;
}

}  // namespace

int WriteOggVorbis(const std::string& path, const std::vector<float>& interleaved, int channels, int rate,
                   float quality, int serial) {
  // The buffer must hold whole frames: 7 values for 2 channels are refused. An empty buffer passes
  // and gives a file with headers and no sound.
  if (channels < 1 || interleaved.size() % (size_t)channels != 0) return 0;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;

  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    fclose(f);
    return 0;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);  // no comments: the player would show each one
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);

  bool ok = true;
  ogg_packet header, commentHeader, codeHeader;
  // A decoder needs these three packets first and in this order: identification, comments,
  // codebooks.
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  // Flushing, where pageout would wait for a full page, ends the header pages here, so that the
  // sound starts on a fresh page as Vorbis in Ogg requires.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page)) ok = ok && WritePage(f, page);

  const long frames = (long)(interleaved.size() / (size_t)channels);
  long done = 0;
  for (bool last = false; !last;) {
    const long chunk = 4096;
    // 10000 frames go in as 4096, 4096 and 1808; the next round finds n at 0 and ends the stream.
    long n = frames - done < chunk ? frames - done : chunk;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, (int)n);
      for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[(size_t)((done + i) * channels + c)];
      vorbis_analysis_wrote(&dsp, (int)n);
      done += n;
    } else {
      // The blockout loop below still runs after this, and so drains the blocks the encoder was
      // holding back.
      vorbis_analysis_wrote(&dsp, 0);  // the end of the sound
      last = true;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) ok = ok && WritePage(f, page);
      }
    }
  }
  while (ogg_stream_flush(&stream, &page)) ok = ok && WritePage(f, page);

  // The states are cleared before info, because dsp keeps a pointer to it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return (fclose(f) == 0 && ok) ? 1 : 0;
}
