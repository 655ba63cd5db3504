// The MIDI service behind the music player: one song slot on a FluidSynth
// synthesiser, with the four operations the music watch needs — open a song, ask
// its status, play it from the beginning, close it — and the render that the audio
// thread pulls the output through: the synthesiser's, or the song's rendering.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/music_cache.h"

struct MidiService;

struct MidiServiceDeleter {
  void operator()(MidiService* service) const;
};
using MidiServicePtr = std::unique_ptr<MidiService, MidiServiceDeleter>;

// A synthesiser at the given sample rate with the first General MIDI SoundFont
// that loads from soundFontFolder (default-GM.sf2 first, then the other .sf2
// files in name order). Without one, or with no sample rate (no audio output), there
// is no synthesiser: every open fails and the service is silent. Given the songs
// that will play, only what they can sound is loaded from the SoundFont: the
// presets they can choose, with the zones of the notes they play (the whole
// SoundFont if it cannot be cut down); other songs may find instruments missing.
//
// Given a cacheFolder, each song plays from its rendering there where there is one
// for this SoundFont (read ahead on a thread of its own: rendering_reader.h), and
// the given songs not yet rendered there are rendered meanwhile on a thread of low
// priority, which then clears the folder of what is no longer wanted (see
// music_cache.h and song_renderer.h).
MidiServicePtr MidiCreate(int sampleRate, const std::string& soundFontFolder,
                          const std::vector<std::string>& songs = {},
                          const std::string& cacheFolder = "");

// Whether a SoundFont was loaded.
bool MidiHasSoundFont(const MidiService& service);

// Opens the song file into the slot, stopped at its beginning. A file that cannot
// be read or is no whole Standard MIDI File leaves the slot empty. Its rendering is
// looked for meanwhile, on the read-ahead's thread.
void MidiOpen(MidiService& service, const std::string& path);

// What is known of the open song's rendering: still looked for (a start meanwhile
// begins on the synthesiser, and the rendering takes over once it is found, where
// the two agree); found, so that the song starts from it; or none (no song, no
// cache, no whole rendering there, or one found damaged while it played).
enum class SongRendering { Looking, Found, None };
SongRendering MidiSongRendering(MidiService& service);

// What the slot holds: no song; a song stopped (opened and not played since, or
// one whose rendering could no longer be read); or a song that plays (it loops by
// itself: each pass begins at the sample where the last one ends).
enum class SongStatus { NoSong, Stopped, Playing };
SongStatus MidiSongStatus(MidiService& service);

// Starts the open song from its beginning on a silent synthesiser and returns at
// once; nothing without one. A song still sounding fades out first.
void MidiPlayFromStart(MidiService& service);

// Stops the song at once (a few milliseconds' fade) and empties the slot; harmless
// when it is empty.
void MidiClose(MidiService& service);

// Called on the audio thread: writes frames of interleaved 16-bit stereo. Returns
// false, having written silence without waking the synthesiser, when no song sounds.
// It never waits on a file: a rendering's frames not yet read ahead are silence.
bool MidiRender(MidiService& service, int16_t* stereo, int frames);

// Whether the next MidiRender of so many frames finds all it needs read ahead (for
// those who pull the output faster than the device would: the tests).
bool MidiRendersAtOnce(MidiService& service, int frames);

// The frames of one pass of the open song (to its last event); 0 with none open.
uint64_t MidiSongFrames(MidiService& service);

// What the open song's rendering is made from: the synthesiser's settings and
// version, its SoundFont file and the song's bytes; empty with no song open or no
// SoundFont.
std::string MidiOpenSongIdentity(MidiService& service);

// The frames the synthesiser has rendered so far (those read from a rendering are
// not counted).
uint64_t MidiSynthesisedFrames(MidiService& service);

// Whether the background renderer has gone through all the songs given and cleared
// the folder (false before the first open starts it, true without one), and how
// many songs it has rendered.
bool MidiRenderingsSettled(MidiService& service);
uint64_t MidiSongsRendered(MidiService& service);

// Renders the song at path on the given service, which has played nothing yet, into
// the folder (made if missing) under the song's identity there: WriteCachedSong
// (music_cache.h) pulling the service's output. False, leaving nothing behind, when
// the song does not open or WriteCachedSong fails.
bool RenderCachedSong(MidiService& synthesiser, const std::string& path, const CacheFolder& folder,
                      const std::atomic<bool>& stop, const RenderingDone& done = nullptr);
bool RenderCachedSong(MidiService& synthesiser, const std::string& path, const std::string& folder,
                      const std::atomic<bool>& stop);
