// Standard MIDI File reading: the music player checks that a song file is whole
// and well formed before the synthesiser sees it, and the song checks read the
// notes and the length of our own songs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct MidiEvent {
  uint32_t Tick = 0;          // from the start of the song
  uint8_t Status = 0;         // channel status byte, 0xF0/0xF7 for SysEx, 0xFF for a meta event
  uint8_t Data1 = 0;          // first data byte, or the meta event's type
  uint8_t Data2 = 0;          // second data byte (note-on velocity, controller value)
  std::vector<uint8_t> Meta;  // the payload of a meta or SysEx event
};

struct MidiTrack {
  std::vector<MidiEvent> Events;  // ends with the End of Track meta event
};

struct MidiSong {
  int Format = 0;    // 0 or 1
  int Division = 0;  // ticks per quarter note
  std::vector<MidiTrack> Tracks;
};

// Reads a whole Standard MIDI File (format 0 or 1, ticks per quarter note). Any
// fault — a wrong or short header, a missing or truncated track, a bad event, a
// track without its End of Track — gives nothing; so does a song the game cannot
// play: tens of thousands of events, or a tempo faster than 1000 or slower than
// 10 beats a minute.
std::optional<MidiSong> ParseMidiFile(std::span<const uint8_t> bytes);

// The tick of the song's last event: the end of its longest track.
uint32_t MidiSongTicks(const MidiSong& song);

// The time of a tick in seconds, following the song's tempo changes.
double MidiTickSeconds(const MidiSong& song, uint32_t tick);
