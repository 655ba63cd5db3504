// The song slot: the song open, where it plays (on the synthesiser or from its
// rendering), the fade that ends it, and the render the audio thread pulls the
// output through. devices/README.md draws the whole: the threads, the locks, a
// sample's way to the device.
//
// A song loops by itself: the render counts the frames of each pass, and at the
// frame where the song's last event falls the next pass begins, on the same
// synthesiser so that the last notes ring into it. A song started from its
// beginning starts on a synthesiser that has never sounded (synthesiser.h says
// why): the close fades the old song out, the next start makes a new synthesiser
// and lets the old one go.
//
// Given a folder for rendered songs, a song rendered there for this SoundFont plays
// from its file instead, the synthesiser left alone, its frames read ahead on a
// thread of their own (rendering_reader.h) so that no file is ever waited on here;
// the songs not yet rendered are rendered meanwhile in the background
// (song_renderer.h), and a rendering done (or found) while its song plays on the
// synthesiser takes over where the two are sample for sample the same.
#include "devices/midi_service.h"

#include <fluidsynth.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

#include "devices/fade.h"
#include "devices/midi_file.h"
#include "devices/rendered_playback.h"
#include "devices/rendering_reader.h"
#include "devices/song_renderer.h"
#include "devices/sound_file.h"
#include "devices/synthesiser.h"

// What the background threads hand the slot things through; cut when the slot goes,
// so that a thread still stuck in a file then hands nothing to it afterwards.
struct SlotLink {
  std::mutex Lock;
  MidiService* Slot = nullptr;
};

struct MidiService {
  ~MidiService();

  // Taken by the game's calls and the audio thread's render, and by the background
  // threads to hand a rendering over; FluidSynth's own calls outside it are safe.
  std::mutex Lock;

  // The synthesisers: how each is made, the one that sounds, one made for a start
  // asked for while the last song still fades (taken up when the fade ends), and
  // the one that one replaced (let go on the game's thread).
  SynthesiserSetup Setup;
  std::unique_ptr<Synthesiser> Synth;
  std::unique_ptr<Synthesiser> Fresh;
  std::unique_ptr<Synthesiser> Retired;
  bool MakingFresh = false;  // the game's thread is making Fresh: the start waits for it
  uint64_t Synthesised = 0;  // frames the synthesisers have rendered

  // The slot: the song open, its pass, what it asks of the synthesiser, and how far
  // it has come there.
  bool Open = false;
  std::vector<uint8_t> Song;
  uint64_t SongFrames = 0;           // one pass, to the last event
  std::vector<int> DefaultChannels;  // play notes before choosing an instrument
  std::set<Instrument> Instruments;  // that the song chooses
  fluid_player_t* Player = nullptr;  // while the song plays on the synthesiser
  uint64_t PassFrame = 0;            // frames of the current pass rendered
  bool FirstPass = false;            // the current pass is the first since a fresh start
  bool StartPending = false;         // played while the old song still fades

  // The fade-out under way, and the frames it fades when a rendering was playing
  // (taken from it as the fade began; otherwise the synthesiser's fade).
  Fade Fading;
  bool FadingRendering = false;
  std::vector<int16_t> FadingFrames = std::vector<int16_t>(2 * FadeFrames);

  // The rendered songs: the folder, the identity of the synthesiser's making (empty
  // without a SoundFont), the open song's identity, path and rendering as far as it
  // is known, the read-ahead and the rendering playing, the renderer of the songs not
  // yet rendered, and what the two background threads reach the slot through.
  std::shared_ptr<const CacheFolder> Cache;
  std::string SynthIdentity;
  std::string SongIdentity;
  std::string SongPath;
  SongRendering Rendering = SongRendering::None;
  std::unique_ptr<RenderingReader> Reader;
  RenderedPlayback PlayingRendering;
  std::unique_ptr<SongRenderer> Renderer;
  std::shared_ptr<SlotLink> Link;
  // A rendering of the song playing on the synthesiser, done or found meanwhile: it
  // takes over once the synthesiser's next frames are its own, sample for sample.
  bool TakingOver = false;
};

namespace {

// How long the background threads are given to end when the service goes.
constexpr std::chrono::milliseconds ThreadsLeftFor{500};

void DropPlayer(MidiService& s) {
  if (s.Player == nullptr) return;
  delete_fluid_player(s.Player);
  s.Player = nullptr;
}

bool Sounding(const MidiService& s) {
  return s.Player != nullptr || s.PlayingRendering.Sounding();
}

// A pass of the song from its beginning. A fresh start chooses the default
// instruments first; a loop's next pass goes on from where the last one left the
// channels, and lets its last notes go.
void StartPass(MidiService& s, bool fresh) {
  DropPlayer(s);
  if (fresh) {
    ChooseDefaultInstruments(*s.Synth, s.DefaultChannels);
  } else {
    fluid_synth_all_notes_off(s.Synth->Fluid, -1);
  }
  s.PassFrame = 0;
  s.FirstPass = fresh;
  s.Player = new_fluid_player(s.Synth->Fluid);
  if (s.Player == nullptr) return;
  if (fluid_player_add_mem(s.Player, s.Song.data(), s.Song.size()) != FLUID_OK ||
      fluid_player_play(s.Player) != FLUID_OK) {
    DropPlayer(s);
  }
}

// The song from its beginning: from its rendering where there is one.
void StartSong(MidiService& s) {
  if (s.Rendering == SongRendering::Found) {
    s.PlayingRendering.Start(0);
  } else {
    StartPass(s, true);
  }
}

// At the end of a fade, the start asked for meanwhile: a song on the synthesiser
// starts on the one made for it (the one that faded goes to the game's thread to be
// let go), or waits while it is still being made.
void StartPendingSong(MidiService& s) {
  if (!s.StartPending) return;
  const bool rendered = s.Rendering == SongRendering::Found;
  if (!rendered && s.Fresh == nullptr && s.MakingFresh) return;
  if (!rendered && s.Fresh != nullptr && s.Retired == nullptr) {
    s.Retired = std::exchange(s.Synth, std::move(s.Fresh));
  }
  s.StartPending = false;
  StartSong(s);
}

// What sounds now fades out, over the next frames rendered.
void FadeOut(MidiService& s) {
  s.TakingOver = false;
  if (!Sounding(s)) return;
  DropPlayer(s);
  s.FadingRendering = s.PlayingRendering.Sounding();
  if (s.FadingRendering) s.PlayingRendering.TakeForFade(s.FadingFrames.data(), FadeFrames);
  s.Fading.Start();
}

// Nothing sounds, so the audio thread leaves the synthesiser alone: the song starts
// now, on the unsounded one if one was made (the one that has sounded goes at once,
// its instruments with it, before the new song's are loaded, so that the two sets
// never fill the memory together).
void StartNow(MidiService& s, std::unique_ptr<Synthesiser> unsounded,
              const std::set<Instrument>& instruments) {
  if (unsounded != nullptr) {
    std::unique_ptr<Synthesiser> spent;
    {
      const std::lock_guard guard(s.Lock);
      spent = std::exchange(s.Synth, std::move(unsounded));
    }
    spent.reset();
  }
  malloc_trim(0);
  HoldInstruments(*s.Synth, instruments);
  const std::lock_guard guard(s.Lock);
  if (s.Open && !Sounding(s) && !s.Fading.Active()) StartSong(s);
}

// The old song still fades: the unsounded synthesiser waits for the fade's end,
// unless the fade has ended while it was made (the song then starts now) or the slot
// has been closed or opened anew meanwhile (it is not needed).
void StartWhenFaded(MidiService& s, std::unique_ptr<Synthesiser> unsounded,
                    const std::set<Instrument>& instruments) {
  if (unsounded != nullptr) HoldInstruments(*unsounded, instruments);
  std::unique_ptr<Synthesiser> spent;
  const std::lock_guard guard(s.Lock);
  s.MakingFresh = false;
  if (!s.StartPending) {
    spent = std::move(unsounded);
  } else if (s.Fading.Active()) {
    s.Fresh = std::move(unsounded);
  } else {
    if (unsounded != nullptr) spent = std::exchange(s.Synth, std::move(unsounded));
    s.StartPending = false;
    StartSong(s);
  }
}

// A rendering of the open song is there to play (found by the read-ahead, or done by
// the renderer and taken by it): a song on the synthesiser goes over to it once the
// two agree, the read-ahead reading it from where the song has come to.
void RenderingFound(MidiService& s) {
  s.Rendering = SongRendering::Found;
  s.TakingOver = s.Player != nullptr && s.FirstPass;
  if (s.TakingOver) s.Reader->PlayFrom(s.PassFrame);
}

// What the read-ahead found of the open song's rendering. One damaged is rendered
// anew; meanwhile the song plays on the synthesiser from its next start.
void SongLookedUp(MidiService& s, const std::string& identity, RenderingReader::Finding finding) {
  std::string damaged;
  {
    const std::lock_guard guard(s.Lock);
    if (s.SongIdentity != identity) return;
    if (finding == RenderingReader::Finding::Found) {
      RenderingFound(s);
      return;
    }
    // The renderer may have handed a new one in the meantime.
    if (s.Reader->Has(identity)) return;
    s.Rendering = SongRendering::None;
    s.TakingOver = false;
    if (finding == RenderingReader::Finding::Damaged) damaged = s.SongPath;
  }
  if (!damaged.empty() && s.Renderer != nullptr) s.Renderer->RenderAnew(damaged);
}

// A rendering done in the background: it is the open song's if it is that song's
// and the song has none yet.
void TakeRendering(MidiService& s, const std::string& identity,
                   std::shared_ptr<const CachedSong> rendering) {
  const std::lock_guard guard(s.Lock);
  if (s.SongIdentity != identity || s.Rendering == SongRendering::Found ||
      !s.Reader->Adopt(identity, std::move(rendering))) {
    return;
  }
  RenderingFound(s);
}

// How the background renderer renders a song: unless its rendering is there already
// or its place is taken by something not ours, on a service of its own that has
// played nothing, handing the rendering to this service once it is whole.
SongRenderer::RenderSong RenderingInto(MidiService& s, int sampleRate,
                                       const std::string& soundFontFolder) {
  return [link = s.Link, folder = s.Cache, synthIdentity = s.SynthIdentity, sampleRate,
          soundFontFolder](const std::string& song, const std::atomic<bool>& stop) {
    const auto bytes = ReadRegularFile(song, MaxSongBytes);
    const std::string identity = bytes ? SongIdentityOf(synthIdentity, *bytes) : "";
    if (identity.empty()) return false;
    const RenderingPlace place = LookAtRendering(*folder, identity);
    if (place != RenderingPlace::Missing && (place != RenderingPlace::Stale || !folder->Owned())) {
      return false;
    }
    const auto done = [link](const std::string& identity,
                             std::shared_ptr<const CachedSong> rendering) {
      const std::lock_guard guard(link->Lock);
      if (link->Slot != nullptr) TakeRendering(*link->Slot, identity, std::move(rendering));
    };
    MidiServicePtr synthesiser = MidiCreate(sampleRate, soundFontFolder, {song});
    return synthesiser != nullptr && RenderCachedSong(*synthesiser, song, *folder, stop, done);
  };
}

// The read-ahead of the renderings, and the background renderer of the songs given;
// once it has gone through them, it clears the folder of what this game no longer
// plays, unless a song file could not be read (its rendering is not known then).
void UseCache(MidiService& s, std::shared_ptr<const CacheFolder> folder,
              const std::vector<std::string>& songs, const SongFiles& files, int sampleRate,
              const std::string& soundFontFolder) {
  s.Cache = std::move(folder);
  s.Link = std::make_shared<SlotLink>();
  s.Link->Slot = &s;
  s.Reader = std::make_unique<RenderingReader>(
      s.Cache, [link = s.Link](const std::string& identity, RenderingReader::Finding finding) {
        const std::lock_guard guard(link->Lock);
        if (link->Slot != nullptr) SongLookedUp(*link->Slot, identity, finding);
      });
  s.PlayingRendering = RenderedPlayback(s.Reader.get());
  if (songs.empty()) return;
  std::vector<std::string> kept;
  for (const auto& bytes : files) {
    if (bytes) kept.push_back(CachedSongName(SongIdentityOf(s.SynthIdentity, *bytes)));
  }
  SongRenderer::Tidy tidy;
  if (kept.size() == files.size()) {
    tidy = [folder = s.Cache, kept] { ForgetOtherRenderings(*folder, kept); };
  }
  s.Renderer = std::make_unique<SongRenderer>(songs, RenderingInto(s, sampleRate, soundFontFolder),
                                              std::move(tidy));
}

// Where the next frames come from: the rendering playing or fading, the
// synthesiser (its song, or the notes still ringing as they fade), or nothing.
enum class Source { Nothing, Rendering, Synthesiser };

// The source of the next frames, and how many of them it gives before the fade
// ends or the pass on the synthesiser does, at most `wanted`.
struct Run {
  Source From = Source::Nothing;
  int Frames = 0;
};

Run NextRun(const MidiService& s, int wanted) {
  if (s.Fading.Active()) {
    const Source from = s.FadingRendering ? Source::Rendering : Source::Synthesiser;
    return {from, std::min(wanted, s.Fading.FramesLeft)};
  }
  if (s.PlayingRendering.Sounding()) return {Source::Rendering, wanted};
  if (s.Player != nullptr) {
    const uint64_t passLeft = s.SongFrames - s.PassFrame;
    return {Source::Synthesiser,
            static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(wanted), passLeft))};
  }
  return {Source::Nothing, wanted};
}

// The frames of the run from its source, the fade applied; false when the
// rendering playing has ended before its time (faded out, the rest silence).
bool RenderRun(MidiService& s, const Run& run, int16_t* out) {
  if (run.From == Source::Synthesiser) {
    // The fade is applied as the synthesiser's samples are converted.
    Synthesise(*s.Synth, out, run.Frames, s.Fading);
    s.Synthesised += static_cast<uint64_t>(run.Frames);
    return true;
  }
  if (s.Fading.Active()) {
    const int at = FadeFrames - s.Fading.FramesLeft;
    std::copy_n(s.FadingFrames.data() + 2 * at, 2 * run.Frames, out);
    s.Fading.Apply(out, run.Frames);
    return true;
  }
  return s.PlayingRendering.Read(out, run.Frames);
}

// A rendering found while its song plays on the synthesiser takes over at the end of
// the first run of the song's first pass whose frames the read-ahead holds, if they
// are the rendering's own; else it never does (later passes on the synthesiser start
// on other blocks than the rendering's). The run is compared only once read ahead.
bool HandOver(MidiService& s, const int16_t* out, int frames) {
  if (!s.TakingOver) return false;
  const auto match =
      s.FirstPass ? s.Reader->TakeIfSame(s.PassFrame - static_cast<uint64_t>(frames), out, frames)
                  : RenderingReader::Match::Different;
  if (match == RenderingReader::Match::NotYet) return false;
  s.TakingOver = false;
  if (match == RenderingReader::Match::Different) return false;
  s.PlayingRendering.GoOn();
  DropPlayer(s);
  return true;
}

// After a run: the fade goes on or ends (and a start asked for meanwhile begins), or
// the pass on the synthesiser goes on, hands over to its rendering or loops.
void Advance(MidiService& s, const Run& run, const int16_t* out, bool fading) {
  if (fading) {
    s.Fading.FramesLeft -= run.Frames;
    if (s.Fading.Active()) return;
    s.FadingRendering = false;
    StartPendingSong(s);
    return;
  }
  if (run.From != Source::Synthesiser) return;
  s.PassFrame += static_cast<uint64_t>(run.Frames);
  if (HandOver(s, out, run.Frames)) return;
  if (s.PassFrame >= s.SongFrames) StartPass(s, false);
}

}  // namespace

MidiService::~MidiService() {
  // The background threads hand things to this service: they are cut off from it,
  // then each is given until a common deadline to end (one stuck in a file meanwhile
  // is left to end by itself).
  if (Link != nullptr) {
    const std::lock_guard guard(Link->Lock);
    Link->Slot = nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + ThreadsLeftFor;
  if (Renderer != nullptr) Renderer->Leave(deadline);
  if (Reader != nullptr) Reader->Leave(deadline);
  Renderer.reset();
  Reader.reset();
  DropPlayer(*this);
  Synth.reset();
  Fresh.reset();
  Retired.reset();
}

void MidiServiceDeleter::operator()(MidiService* s) const {
  delete s;
}

MidiServicePtr MidiCreate(int sampleRate, const std::string& soundFontFolder,
                          const std::vector<std::string>& songs, const std::string& cacheFolder) {
  QuietFluidSynth();
  MidiServicePtr s(new MidiService);
  if (sampleRate <= 0) return s;
  SongFiles files;
  for (const auto& song : songs) files.push_back(ReadRegularFile(song, MaxSongBytes));
  s->Synth = FirstSynthesiser(s->Setup, sampleRate, soundFontFolder, files);
  if (s->Synth == nullptr) return s;
  s->SynthIdentity = SynthIdentityOf(s->Setup, *s->Synth);
  if (s->SynthIdentity.empty() || cacheFolder.empty()) return s;
  auto folder = std::make_shared<const CacheFolder>(cacheFolder);
  if (folder->Usable()) UseCache(*s, std::move(folder), songs, files, sampleRate, soundFontFolder);
  return s;
}

bool MidiHasSoundFont(const MidiService& s) {
  return s.Setup.HasSoundFont;
}

void MidiOpen(MidiService& s, const std::string& path) {
  std::vector<uint8_t> bytes;
  std::optional<MidiSong> parsed;
  if (s.Setup.HasSoundFont) {
    bytes = ReadRegularFile(path, MaxSongBytes).value_or(std::vector<uint8_t>{});
    parsed = ParseMidiFile(bytes);
    if (!parsed) bytes.clear();
  }
  const std::string identity = parsed ? SongIdentityOf(s.SynthIdentity, bytes) : "";
  if (s.Renderer != nullptr) s.Renderer->RenderNext(path);
  // The old song goes first, and a start asked for meanwhile with it: from here on
  // the audio thread leaves the synthesiser in use where it is.
  MidiClose(s);
  SongNeeds needs;
  uint64_t frames = 0;
  if (parsed) {
    needs = NeedsOf(*parsed);
    if (const auto widened = WidenSoundFont(s.Setup, *s.Synth, needs)) {
      const std::lock_guard guard(s.Lock);
      UseSoundFont(*s.Synth, *widened);
    }
    const double seconds = MidiTickSeconds(*parsed, MidiSongTicks(*parsed));
    frames = static_cast<uint64_t>(std::llround(seconds * s.Setup.SampleRate));
  }
  const std::lock_guard guard(s.Lock);
  s.Open = !bytes.empty() && frames > 0;
  s.SongIdentity = s.Open ? identity : "";
  s.SongPath = s.Open ? path : "";
  // Its rendering is looked for on the read-ahead's thread meanwhile.
  s.Rendering = s.Open && s.Reader != nullptr ? SongRendering::Looking : SongRendering::None;
  if (s.Reader != nullptr) s.Reader->LookUp(s.SongIdentity);
  s.TakingOver = false;
  s.Song = s.Open ? std::move(bytes) : std::vector<uint8_t>{};
  s.SongFrames = s.Open ? frames : 0;
  s.DefaultChannels = std::move(needs.DefaultChannels);
  s.Instruments = std::move(needs.Instruments);
  // The last song's instruments are let go here; the new song's are loaded when it
  // is first played, on the synthesiser it starts on, so that the two sets never
  // fill the memory together.
  if (s.Synth != nullptr && s.Setup.HasSoundFont) HoldInstruments(*s.Synth, {});
}

SongStatus MidiSongStatus(MidiService& s) {
  const std::lock_guard guard(s.Lock);
  if (!s.Open) return SongStatus::NoSong;
  if (!Sounding(s) && !s.StartPending) return SongStatus::Stopped;
  return SongStatus::Playing;
}

void MidiPlayFromStart(MidiService& s) {
  std::set<Instrument> instruments;
  bool fading = false;
  bool renew = false;
  std::unique_ptr<Synthesiser> spent;
  {
    const std::lock_guard guard(s.Lock);
    if (!s.Open) return;
    // Played again while it plays: the pass under way fades out first.
    FadeOut(s);
    fading = s.Fading.Active();
    if (fading) s.StartPending = true;
    if (s.Rendering == SongRendering::Found) {
      if (!fading) StartSong(s);
      return;
    }
    if (s.Synth == nullptr) return;
    instruments = s.Instruments;
    spent = std::move(s.Retired);
    renew = fading || s.Synth->Sounded;
    s.MakingFresh = fading;
  }
  spent.reset();
  // Made here, on the game's thread, never under the lock the audio thread takes.
  std::unique_ptr<Synthesiser> unsounded = renew ? UnsoundedSynthesiser(s.Setup) : nullptr;
  if (fading) {
    StartWhenFaded(s, std::move(unsounded), instruments);
  } else {
    StartNow(s, std::move(unsounded), instruments);
  }
}

void MidiClose(MidiService& s) {
  // Let go after the lock, on this thread.
  std::unique_ptr<Synthesiser> unused;
  std::unique_ptr<Synthesiser> retired;
  const std::lock_guard guard(s.Lock);
  FadeOut(s);
  unused = std::move(s.Fresh);
  retired = std::move(s.Retired);
  s.Open = false;
  s.StartPending = false;
  s.Song.clear();
  s.SongFrames = 0;
  s.SongIdentity.clear();
  s.SongPath.clear();
  s.Rendering = SongRendering::None;
}

std::string MidiOpenSongIdentity(MidiService& s) {
  const std::lock_guard guard(s.Lock);
  return s.SongIdentity;
}

uint64_t MidiSynthesisedFrames(MidiService& s) {
  const std::lock_guard guard(s.Lock);
  return s.Synthesised;
}

uint64_t MidiSongFrames(MidiService& s) {
  const std::lock_guard guard(s.Lock);
  return s.SongFrames;
}

bool MidiRender(MidiService& s, int16_t* stereo, int frames) {
  const std::lock_guard guard(s.Lock);
  if (s.Synth == nullptr || (!Sounding(s) && !s.Fading.Active())) {
    std::fill(stereo, stereo + 2 * frames, int16_t{0});
    return false;
  }
  for (int done = 0; done < frames;) {
    int16_t* out = stereo + 2 * done;
    // The source of the next frames, then the fade over them.
    const Run run = NextRun(s, frames - done);
    const bool fading = s.Fading.Active();
    if (run.From == Source::Nothing) {
      std::fill(out, stereo + 2 * frames, int16_t{0});
      break;
    }
    if (!RenderRun(s, run, out)) {
      // The rendering has ended before its time (a damaged block): the song has
      // stopped, and plays on the synthesiser when it is started again.
      s.PlayingRendering.Stop();
      s.Rendering = SongRendering::None;
      break;
    }
    done += run.Frames;
    Advance(s, run, out, fading);
  }
  return true;
}

bool MidiRendersAtOnce(MidiService& s, int frames) {
  const std::lock_guard guard(s.Lock);
  if (s.Fading.Active()) return true;
  if (s.PlayingRendering.Sounding()) return s.PlayingRendering.Ready(frames);
  if (s.TakingOver && s.Player != nullptr && s.FirstPass) {
    return s.Reader->Holds(s.PassFrame, frames);
  }
  return true;
}

SongRendering MidiSongRendering(MidiService& s) {
  const std::lock_guard guard(s.Lock);
  return s.Rendering;
}

bool MidiRenderingsSettled(MidiService& s) {
  return s.Renderer == nullptr || s.Renderer->Settled();
}

uint64_t MidiSongsRendered(MidiService& s) {
  return s.Renderer == nullptr ? 0 : s.Renderer->SongsRendered();
}

bool RenderCachedSong(MidiService& synthesiser, const std::string& path, const std::string& folder,
                      const std::atomic<bool>& stop) {
  const CacheFolder cache(folder);
  return cache.Usable() && RenderCachedSong(synthesiser, path, cache, stop);
}

bool RenderCachedSong(MidiService& synthesiser, const std::string& path, const CacheFolder& folder,
                      const std::atomic<bool>& stop, const RenderingDone& done) {
  MidiOpen(synthesiser, path);
  SongSource song;
  song.Identity = MidiOpenSongIdentity(synthesiser);
  song.PassFrames = MidiSongFrames(synthesiser);
  if (song.Identity.empty() || song.PassFrames == 0) return false;
  song.SecondPassFrom = FirstBlockFrom(song.PassFrames);
  song.Render = [&synthesiser](int16_t* stereo, int frames) {
    MidiRender(synthesiser, stereo, frames);
  };
  MidiPlayFromStart(synthesiser);
  return WriteCachedSong(song, folder, stop, done);
}
