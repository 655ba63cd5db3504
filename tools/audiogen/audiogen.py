#!/usr/bin/env python3
"""Writes the game's music and effects from code: three songs as Standard MIDI
Files on General MIDI instruments and three effects as 16-bit PCM WAV files.

    audiogen.py OUTPUT_FOLDER

The output is the same on every run, byte for byte.
"""
import math
import os
import struct
import sys

PPQ = 480
BEAT = PPQ
BAR = 4 * PPQ
E8 = PPQ // 2
E16 = PPQ // 4
DRUMS = 9  # channel 10

NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note(name):
    """'C4' is middle C (60); 'F#3', 'Bb5' as usual."""
    letter, rest = name[0], name[1:]
    pitch = NOTE_NAMES[letter]
    while rest and rest[0] in "#b":
        pitch += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + pitch


# General MIDI drum keys.
KICK, SNARE, CLAP, HAT, OPEN_HAT, CRASH, RIDE, TOM_LO, TOM_MID, TOM_HI, TAMB = (
    36, 38, 39, 42, 46, 49, 51, 45, 47, 50, 54)


class Track:
    """The events of one channel, in ticks from the start of the song."""

    def __init__(self, name, channel, program=None, volume=100, pan=64, reverb=40, chorus=0):
        self.name = name
        self.channel = channel
        self.events = []  # (tick, order, bytes)
        self.add(0, 0, bytes([0xB0 | channel, 7, volume]))
        self.add(0, 0, bytes([0xB0 | channel, 10, pan]))
        self.add(0, 0, bytes([0xB0 | channel, 91, reverb]))
        self.add(0, 0, bytes([0xB0 | channel, 93, chorus]))
        if program is not None:
            self.add(0, 0, bytes([0xC0 | channel, program]))

    def add(self, tick, order, data):
        self.events.append((tick, order, data))

    def program(self, tick, program):
        self.add(tick, 1, bytes([0xC0 | self.channel, program]))

    def note(self, tick, pitch, length, velocity=90):
        """A note held for length ticks; note-offs sort before note-ons at one tick."""
        self.add(tick, 2, bytes([0x90 | self.channel, pitch, velocity]))
        self.add(tick + length, 0, bytes([0x80 | self.channel, pitch, 0]))

    def chord(self, tick, pitches, length, velocity=80):
        for p in pitches:
            self.note(tick, p, length, velocity)


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track_chunk(events, end_tick):
    events = sorted(events, key=lambda e: (e[0], e[1]))
    assert all(t <= end_tick for t, _, _ in events), "a note outlasts the song"
    body = bytearray()
    now = 0
    for tick, _, data in events:
        body += vlq(tick - now) + data
        now = tick
    body += vlq(end_tick - now) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def meta(kind, payload):
    return bytes([0xFF, kind]) + vlq(len(payload)) + payload


def write_midi(path, title, bpm, bars, tracks):
    """Format 1: a tempo track, then one track per channel; every track ends on
    the last bar line so that the song loops on a whole bar."""
    end = bars * BAR
    tempo = round(60_000_000 / bpm)
    conductor = [
        (0, 0, meta(0x03, title.encode("ascii"))),
        (0, 0, meta(0x51, tempo.to_bytes(3, "big"))),
        (0, 0, meta(0x58, bytes([4, 2, 24, 8]))),
    ]
    chunks = [track_chunk(conductor, end)]
    for t in tracks:
        chunks.append(track_chunk([(0, 0, meta(0x03, t.name.encode("ascii")))] + t.events, end))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(chunks), PPQ)
    with open(path, "wb") as f:
        f.write(header + b"".join(chunks))


# ---------------------------------------------------------------------------
# Writing music. A melody is "pitch:length" words in sixteenths, "r" a rest,
# with "|" between bars; every bar must come to 16 sixteenths. A chord chart has
# one entry a bar; an entry of two chords ("Dm7 G") splits the bar in halves.


def bars_of(text):
    bars = [b.split() for b in text.split("|")]
    for i, words in enumerate(bars):
        total = sum(int(w.split(":")[1]) for w in words)
        assert total == 16, f"bar {i + 1} of {text[:40]!r}... has {total} sixteenths"
    return bars


def melody(track, bar, text, velocity=96, legato=0.92, transpose=0):
    """Plays the melody from the given bar (counted from 0); returns the bar after it."""
    bars = bars_of(text)
    for words in bars:
        tick = bar * BAR
        for word in words:
            pitch, length = word.split(":")
            ticks = int(length) * E16
            if pitch != "r":
                accent = 8 if tick % BEAT == 0 else 0
                track.note(tick, note(pitch) + transpose, max(E16 // 2, int(ticks * legato) - 10),
                           min(127, velocity + accent))
            tick += ticks
        bar += 1
    return bar


SCALE_A_MINOR = [note(n) % 12 for n in ("A4", "B4", "C4", "D4", "E4", "F4", "G4")]


def harmony_line(track, bar, text, chart, velocity=70):
    """A second voice under the melody: the nearest tone of the bar's chord a third
    or a fourth below each note, or else the third below in A minor."""
    for i, words in enumerate(bars_of(text)):
        tick = (bar + i) * BAR
        for word in words:
            pitch, length = word.split(":")
            ticks = int(length) * E16
            if pitch != "r":
                p = note(pitch)
                _, tones = chord_notes(chord_at(chart, i, (tick % BAR) // E16))
                below = [q for q in range(p - 5, p - 2) if q % 12 in {t % 12 for t in tones}]
                if below:
                    h = below[-1]
                else:
                    in_key = p % 12 in SCALE_A_MINOR and (p - 3) % 12 in SCALE_A_MINOR
                    h = p - 3 if in_key else p - 4
                track.note(tick, h, int(ticks * 0.9) - 10, velocity)
            tick += ticks


def chord_notes(name):
    """'C', 'Am', 'F#m', 'G7', 'Dm7', 'Bb', 'Csus4', 'Fmaj7' as close chords around C4..F#4."""
    root = name[0]
    rest = name[1:]
    if rest[:1] in ("#", "b"):
        root += rest[0]
        rest = rest[1:]
    base = note(root + "4")
    if base > note("F#4"):
        base -= 12
    if rest.startswith("m") and not rest.startswith("maj"):
        intervals = [0, 3, 7]
        rest = rest[1:]
    elif rest.startswith("sus4"):
        intervals = [0, 5, 7]
        rest = rest[4:]
    else:
        intervals = [0, 4, 7]
    if rest == "7":
        intervals.append(10)
    elif rest == "maj7":
        intervals.append(11)
    return base, [base + i for i in intervals]


def chord_at(chart, bar, sixteenth):
    names = chart[bar].split()
    return names[0] if len(names) == 1 or sixteenth < 8 else names[1]


def bass_line(track, bar, chart, pattern, velocity=100, octave=-2):
    """pattern: (offset, interval above the root, length), in sixteenths."""
    for i in range(len(chart)):
        for off, interval, length in pattern:
            root, _ = chord_notes(chord_at(chart, i, off))
            accent = 8 if off % 4 == 0 else 0
            track.note((bar + i) * BAR + off * E16, root + 12 * octave + interval,
                       length * E16 - 20, min(127, velocity + accent))
    return bar + len(chart)


def pads(track, bar, chart, hits, velocity=70, octave=0):
    """hits: (offset, length) in sixteenths; each plays the chord sounding at its offset."""
    for i in range(len(chart)):
        for off, length in hits:
            _, notes = chord_notes(chord_at(chart, i, off))
            track.chord((bar + i) * BAR + off * E16, [n + 12 * octave for n in notes],
                        length * E16 - 10, velocity)
    return bar + len(chart)


def arpeggio(track, bar, chart, velocity=70, octave=1, order=(0, 1, 2, 3, 2, 1, 0, 2)):
    """Eighth notes through the chord's tones, the root doubled an octave up."""
    for i in range(len(chart)):
        for k in range(8):
            _, notes = chord_notes(chord_at(chart, i, 2 * k))
            tones = notes[:3] + [notes[0] + 12]
            p = tones[order[k % len(order)]] + 12 * octave
            track.note((bar + i) * BAR + k * E8, p, E8 - 30, velocity + (6 if k % 2 == 0 else 0))
    return bar + len(chart)


def drum_bar(track, bar, pattern, velocity=100):
    """pattern: {key: 16 steps}; 'X' accented, 'x' plain, 'o' soft, '.' nothing."""
    for key, steps in pattern.items():
        assert len(steps) == 16, steps
        for i, c in enumerate(steps):
            if c == ".":
                continue
            v = {"x": velocity, "X": min(127, velocity + 20), "o": velocity // 2}[c]
            track.note(bar * BAR + i * E16, key, E16 // 2, v)
    return bar + 1


def drums(track, bar, count, pattern, fill=None, velocity=100):
    for i in range(count):
        bar = drum_bar(track, bar, fill if (i == count - 1 and fill) else pattern, velocity)
    return bar


def crash(track, *bars, velocity=104):
    for b in bars:
        track.note(b * BAR, CRASH, BEAT, velocity)


BEAT_ROCK = {KICK: "x.....x.x.......", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."}
BEAT_DRIVE = {KICK: "x...x...x...x...", SNARE: "....x.......x...", HAT: "xoxoxoxoxoxoxoxo"}
BEAT_OPEN = {KICK: "x...x...x...x..x", SNARE: "....x.......x...", HAT: "x...x...x...x...",
             OPEN_HAT: "..x...x...x...x."}
BEAT_RIDE = {KICK: "x.....x.x.x.....", SNARE: "....x.......x..o", RIDE: "x.x.x.x.x.x.x.x."}
BEAT_HALF = {KICK: "x.........x.....", SNARE: "........x.......", HAT: "x.x.x.x.x.x.x.x."}
BEAT_PULSE = {KICK: "x...x...x...x...", HAT: "..x...x...x...x."}
FILL_SNARE = {KICK: "x.......x.......", SNARE: "....x...x.xxXxXX", HAT: "x.x.x.x........."}
FILL_TOMS = {KICK: "x...........x...", SNARE: "....x.o.........", TOM_HI: "........xx......",
             TOM_MID: "..........xx....", TOM_LO: "............xxXX"}
FILL_SHORT = {KICK: "x.....x.x.......", SNARE: "....x.......xoXX", HAT: "x.x.x.x.x.x....."}


# ---------------------------------------------------------------------------
# The songs. Each part plays a program that sounds about as loud with TimGM6mb as
# with FluidR3, Debian's two General MIDI SoundFonts (the vibraphone, the brass
# section and the tuba differ by 5 to 9 dB between them), so that the levels set
# here by volume and velocity hold with either: in every section the part
# carrying the tune stands at least 3 LU above each other part, and none is more
# than 15 LU under it. The accompaniment spreads wide around the tune, the bass
# and the drums; the reverb sends are light where a SoundFont's own are heavy.


def title_song(path):
    """The title theme: a bouncy tune in F major, 24 bars at 132 beats a minute:
    a bell hook, the tune, a higher chorus, and the hook again."""
    lead = Track("Lead", 0, program=80, volume=96, pan=64, reverb=60, chorus=40)
    bells = Track("Music box", 1, program=10, volume=100, pan=96, reverb=30)
    keys = Track("Piano", 2, program=4, volume=90, pan=16, reverb=60, chorus=30)
    strings = Track("Strings", 3, program=48, volume=96, pan=104, reverb=20)
    bass = Track("Bass", 4, program=38, volume=84, pan=64, reverb=20)
    kit = Track("Drums", DRUMS, volume=96, reverb=50)

    intro = ["F", "Bb", "F", "C"]
    verse = ["F", "Dm", "Bb", "C", "F", "Dm", "Gm7 C", "F"]
    chorus = ["Bb", "C", "Am", "Dm", "Gm7", "C", "Dm Bb", "C"]
    tag = ["F", "Bb", "Gm7", "C"]
    chart = intro + verse + chorus + tag

    hook = """C6:2 F6:2 A6:2 G6:2 F6:4 C6:4 | D6:2 F6:2 Bb6:2 A6:2 G6:4 F6:4 |
              C6:2 F6:2 A6:2 C7:2 A6:4 F6:4 | G6:4 E6:4 C6:4 r:4"""
    melody(bells, 0, hook, velocity=100)
    melody(lead, 4, """
        A5:3 A5:1 G5:2 F5:2 C5:4 r:2 C5:2 | D5:2 F5:2 A5:4 G5:2 F5:2 E5:2 D5:2 |
        D5:3 D5:1 F5:2 Bb5:2 Bb5:4 A5:2 G5:2 | G5:6 E5:2 C5:4 r:4 |
        A5:3 A5:1 G5:2 F5:2 C6:4 r:2 A5:2 | D6:2 C6:2 A5:4 F5:2 A5:2 D6:2 C6:2 |
        Bb5:4 A5:2 G5:2 E5:4 G5:4 | F5:12 r:4""")
    melody(lead, 12, """
        F5:2 Bb5:2 D6:6 C6:2 Bb5:4 | C6:2 E6:2 G6:6 F6:2 E6:4 |
        E6:4 D6:2 C6:2 A5:4 C6:4 | D6:8 r:4 A5:4 |
        Bb5:2 D6:2 F6:6 E6:2 D6:4 | E6:2 G6:2 C7:6 Bb6:2 G6:4 |
        A6:4 F6:4 F6:2 G6:2 F6:2 D6:2 | E6:4 D6:2 C6:2 G5:8""", velocity=100)
    tag_hook = """C6:2 F6:2 A6:2 G6:2 F6:4 C6:4 | D6:2 F6:2 Bb6:2 A6:2 G6:4 F6:4 |
                  Bb5:2 D6:2 F6:2 G6:2 Bb6:4 A6:4 | G6:4 E6:4 C6:2 D6:2 E6:2 G6:2"""
    melody(bells, 20, tag_hook, velocity=100)
    melody(lead, 20, tag_hook, velocity=80, transpose=-12)

    pads(keys, 0, intro, [(0, 6), (8, 6)], velocity=52)
    pads(keys, 4, verse, [(2, 2), (6, 2), (10, 2), (14, 2)], velocity=62)
    pads(keys, 12, chorus, [(0, 3), (3, 3), (6, 2), (8, 3), (11, 3), (14, 2)], velocity=58)
    pads(keys, 20, tag, [(2, 2), (6, 2), (10, 2), (14, 2)], velocity=62)
    pads(strings, 4, verse, [(0, 16)], velocity=62)
    pads(strings, 12, chorus, [(0, 8), (8, 8)], velocity=74)

    bass_line(bass, 0, intro, [(0, 0, 6), (6, 7, 2), (8, 0, 6), (14, 12, 2)], velocity=96)
    bounce = [(0, 0, 3), (3, 12, 1), (6, 0, 2), (8, 7, 2), (10, 0, 2), (12, 12, 2), (14, 7, 2)]
    bass_line(bass, 4, verse, bounce, velocity=100)
    bass_line(bass, 12, chorus, [(i * 2, 0, 2) for i in range(8)], velocity=100)
    bass_line(bass, 20, tag, bounce, velocity=100)

    b = drums(kit, 0, 4, BEAT_HALF, fill=FILL_SHORT, velocity=88)
    b = drums(kit, b, 8, BEAT_ROCK, fill=FILL_SNARE)
    b = drums(kit, b, 8, BEAT_OPEN, fill=FILL_TOMS)
    b = drums(kit, b, 4, BEAT_ROCK, fill=FILL_TOMS)
    crash(kit, 0, 4, 12, 20)
    write_midi(path, "The Nelup title", 132, len(chart), [lead, bells, keys, strings, bass, kit])


def stage_song(path):
    """The stage song: driving, in A minor, 48 bars at 144 beats a minute in six
    sections with their own instruments, so that it wears well over a long stage."""
    lead = Track("Lead", 0, program=80, volume=100, pan=64, reverb=50, chorus=40)
    second = Track("Lead harmony", 1, program=80, volume=76, pan=100, reverb=50, chorus=30)
    bells = Track("Music box", 2, program=10, volume=100, pan=28, reverb=30)
    ocarina = Track("Ocarina", 3, program=79, volume=84, pan=56, reverb=70, chorus=30)
    arp = Track("Electric piano", 4, program=5, volume=92, pan=12, reverb=50, chorus=40)
    strings = Track("Strings", 5, program=48, volume=88, pan=104, reverb=20)
    bass = Track("Bass", 6, program=38, volume=80, reverb=20)
    kit = Track("Drums", DRUMS, volume=100, reverb=50)

    intro = ["Am", "F", "C", "G", "Am", "F", "E7", "E"]
    theme = ["Am", "F", "C", "G", "Am", "F", "G", "E"]
    second_part = ["Dm", "G", "C", "Am", "Dm", "G", "E", "E7"]
    breakdown = ["F", "G", "Em", "Am", "F", "G", "Am", "E"]
    outro = ["F", "G", "Am", "Am", "F", "G", "E", "E"]
    chart = intro + theme + second_part + breakdown + theme + outro

    theme_a = """
        E5:2 A5:2 B5:2 C6:4 B5:2 A5:2 E5:2 | F5:2 A5:2 C6:2 F6:4 E6:2 C6:2 A5:2 |
        G5:2 C6:2 E6:4 D6:2 C6:2 G5:4 | B5:6 A5:2 G5:4 D5:4 |
        E5:2 A5:2 B5:2 C6:4 B5:2 C6:2 E6:2 | F6:4 E6:2 C6:2 A5:4 C6:4 |"""
    melody(lead, 8, theme_a + "D6:2 C6:2 B5:2 G5:2 D6:4 B5:4 | B5:4 G#5:4 E5:8", velocity=94)
    bells_a = """
        A5:2 D6:2 F6:2 A6:2 F6:4 D6:4 | B5:2 D6:2 G6:2 B6:2 G6:4 D6:4 |
        C6:2 E6:2 G6:2 C7:2 B6:4 G6:4 | A6:4 E6:4 C6:4 A5:4 |
        F6:2 E6:2 D6:2 C6:2 D6:4 A5:4 | G6:2 F6:2 D6:2 B5:2 D6:4 G5:4 |
        G#5:2 B5:2 E6:2 G#6:2 B6:4 G#6:4 | E6:8 D6:4 B5:4"""
    melody(bells, 16, bells_a, velocity=96)
    # The square lead doubles the music box an octave down: the music box sparkles,
    # the square carries the tune as far as the other sections' leads do.
    melody(second, 16, bells_a, velocity=96, transpose=-12)
    # The intro's call on the ocarina, over the strings.
    melody(ocarina, 0, """
        A5:8 E5:8 | F5:8 C5:8 | E5:8 G5:8 | D5:8 B4:8 |
        A5:8 E5:8 | F5:8 A5:8 | G#5:8 B5:8 | E6:12 r:4""", velocity=104, legato=0.96)
    melody(ocarina, 24, """
        A5:8 C6:4 A5:4 | B5:8 D6:4 B5:4 | G5:8 B5:4 E6:4 | C6:12 A5:4 |
        F6:8 C6:4 A5:4 | D6:8 B5:4 G5:4 | A5:4 C6:4 E6:4 A6:4 | G#6:8 B6:8""", velocity=100)
    reprise = theme_a + "D6:2 E6:2 F6:2 G6:2 F6:4 D6:4 | E6:4 B5:4 G#5:4 B5:4"
    melody(lead, 32, reprise, velocity=96)
    harmony_line(second, 32, reprise, theme, velocity=80)
    bells_b = """
        C6:4 A5:4 F5:4 A5:4 | D6:4 B5:4 G5:4 B5:4 | E6:4 C6:4 A5:4 C6:4 | E6:8 r:8 |
        F6:4 C6:4 A5:4 C6:4 | G6:4 D6:4 B5:4 D6:4 | G#6:4 E6:4 B5:4 E6:4 | B6:8 r:8"""
    melody(bells, 40, bells_b, velocity=96)
    melody(second, 40, bells_b, velocity=100, transpose=-12)

    arpeggio(arp, 0, intro, velocity=78, octave=0)
    arpeggio(arp, 8, theme + second_part, velocity=76, octave=0)
    arpeggio(arp, 32, theme + outro, velocity=76, octave=0)
    # Under the leads the strings hold the chords softly, so that they spread wide
    # around the tune; in the music box's and the ocarina's sections they come forward.
    pads(strings, 0, intro, [(0, 16)], velocity=62)
    pads(strings, 8, theme, [(0, 16)], velocity=68)
    pads(strings, 16, second_part + breakdown, [(0, 16)], velocity=72)
    pads(strings, 32, theme, [(0, 16)], velocity=68)
    pads(strings, 40, outro, [(0, 16)], velocity=72)

    drive = [(i * 2, 12 if i in (3, 7) else 0, 2) for i in range(8)]
    bass_line(bass, 0, intro, [(0, 0, 4), (4, 0, 2), (6, 12, 2), (8, 0, 4), (12, 7, 4)])
    bass_line(bass, 8, theme + second_part, drive)
    bass_line(bass, 24, breakdown, [(0, 0, 6), (6, 7, 2), (8, 12, 4), (12, 7, 4)], velocity=96)
    bass_line(bass, 32, theme + outro, drive)

    b = drums(kit, 0, 8, BEAT_PULSE, fill=FILL_SNARE, velocity=90)
    b = drums(kit, b, 8, BEAT_DRIVE, fill=FILL_SHORT)
    b = drums(kit, b, 8, BEAT_OPEN, fill=FILL_TOMS)
    b = drums(kit, b, 8, BEAT_HALF, fill=FILL_SNARE, velocity=88)
    b = drums(kit, b, 8, BEAT_RIDE, fill=FILL_SHORT)
    b = drums(kit, b, 8, BEAT_DRIVE, fill=FILL_TOMS)
    crash(kit, 0, 8, 16, 24, 32, 40)
    write_midi(path, "The Nelup stage", 144, len(chart),
               [lead, second, bells, ocarina, arp, strings, bass, kit])


def fanfare_song(path):
    """The congratulation piece: a bright brass fanfare in C major, 16 bars at
    120 beats a minute: the call, the theme, and a closing flourish."""
    trumpet = Track("Trumpet", 0, program=56, volume=100, pan=64, reverb=20)
    brass = Track("Brass", 1, program=62, volume=74, pan=108, reverb=30)
    horn = Track("Horn", 2, program=60, volume=72, pan=20, reverb=30)
    strings = Track("Strings", 3, program=48, volume=80, pan=16, reverb=20)
    bells = Track("Tubular bells", 4, program=14, volume=90, pan=110, reverb=50)
    trombones = Track("Trombones", 5, program=57, volume=100, pan=96, reverb=20)
    timp = Track("Timpani", 6, program=47, volume=105, pan=28, reverb=30)
    kit = Track("Drums", DRUMS, volume=92, reverb=30)

    call = ["C", "F", "G", "C"]
    theme = ["C", "Am", "F", "G", "C", "F", "Dm7 G", "C"]
    close = ["F", "G", "C", "C"]
    chart = call + theme + close

    tune = """
        G4:2 G4:1 G4:1 C5:4 E5:2 E5:1 E5:1 G5:4 | A5:2 A5:1 A5:1 F5:4 A5:2 C6:2 A5:4 |
        G5:2 G5:1 G5:1 D5:4 G5:2 B5:2 D6:4 | C6:8 G5:4 G5:2 A5:2 |
        C6:6 B5:2 C6:4 E6:4 | A5:8 E5:4 A5:4 | F5:2 A5:2 C6:2 F6:2 F6:4 E6:2 D6:2 | D6:8 B5:4 G5:4 |
        E6:6 D6:2 C6:4 G5:4 | A5:4 C6:4 F6:4 A6:4 | F6:4 E6:2 D6:2 D6:4 B5:4 | C6:8 E6:4 G6:4 |
        A6:8 F6:4 A6:4 | G6:4 F6:2 E6:2 D6:4 B5:4 | C6:2 E6:2 G6:2 C7:2 G6:2 E6:2 C6:4 |
        C7:8 r:8"""
    melody(trumpet, 0, tune, velocity=104, legato=0.85)
    melody(bells, 12, """A6:8 F6:4 A6:4 | G6:4 F6:2 E6:2 D6:4 B5:4 |
        C6:2 E6:2 G6:2 C7:2 G6:2 E6:2 C6:4 | C7:8 r:8""", velocity=80)
    # The call answered by the brass on the off-beats, then held chords.
    pads(brass, 0, call[:3], [(4, 3), (12, 3)], velocity=82)
    pads(brass, 3, ["C"], [(0, 7)], velocity=86)
    pads(brass, 4, theme, [(0, 6), (8, 6)], velocity=74)
    pads(brass, 12, close[:3], [(0, 3), (4, 3), (8, 6)], velocity=84)
    pads(brass, 15, ["C"], [(0, 8)], velocity=92)
    melody(horn, 4, """
        E5:8 G5:8 | E5:8 C5:8 | C5:8 A4:8 | B4:8 D5:8 | G4:8 C5:8 | C5:8 A4:8 |
        A4:8 B4:8 | G4:8 E5:8""", velocity=80, legato=0.98)
    pads(strings, 0, call, [(0, 16)], velocity=60, octave=1)
    pads(strings, 4, theme + close[:3], [(0, 16)], velocity=72, octave=1)
    pads(strings, 15, ["C"], [(0, 8)], velocity=80, octave=1)

    bass_line(trombones, 0, call, [(0, 0, 3), (4, 0, 3), (8, 7, 3), (12, 0, 3)], velocity=96)
    bass_line(trombones, 4, theme, [(0, 0, 6), (8, 7, 4), (12, 0, 4)], velocity=94)
    bass_line(trombones, 12, close[:3], [(0, 0, 4), (4, 7, 4), (8, 0, 8)], velocity=98)
    bass_line(trombones, 15, ["C"], [(0, 0, 8)], velocity=100)
    for bar in range(len(chart)):
        root, _ = chord_notes(chord_at(chart, bar, 0))
        low = root - 12 if root - 12 >= note("F3") else root
        timp.note(bar * BAR, low - 12, BEAT, 100)
        if bar not in (3, 15):
            timp.note(bar * BAR + 2 * BEAT, low - 5 - 12 if low - 17 >= note("C2") else low - 5,
                      BEAT, 80)
    # The last bar's rest is a timpani roll back into the call.
    for k in range(16):
        timp.note(15 * BAR + 2 * BEAT + k * (2 * BEAT // 16), note("G2"), E16 // 2 - 10,
                  60 + 3 * k)

    march = {KICK: "x.......x.......", SNARE: "x..xx...x..xx.x.", HAT: "..x...x...x...x."}
    b = drums(kit, 0, 4, march, fill=FILL_SNARE, velocity=90)
    b = drums(kit, b, 8, {KICK: "x.......x.......", SNARE: "....x..x....x...",
                          HAT: "x.x.x.x.x.x.x.x."}, fill=FILL_TOMS)
    b = drums(kit, b, 3, march, velocity=96)
    drum_bar(kit, b, {KICK: "x...............", SNARE: "........o.o.x.xX"})
    crash(kit, 0, 4, 12, 15, velocity=110)
    write_midi(path, "The Nelup congratulation", 120, len(chart),
               [trumpet, brass, horn, strings, bells, trombones, timp, kit])


# ---------------------------------------------------------------------------
# Effects: mono, 16-bit, at the mixer's 32 kHz so that no load resamples them;
# every sound fades in and out over a few milliseconds so that it starts and ends
# without a click.

RATE = 32000


def tone(freq, t, harmonics=((1, 1.0), (2, 0.3), (3, 0.15))):
    return sum(a * math.sin(2 * math.pi * freq * k * t) for k, a in harmonics)


def envelope(i, n, attack=0.004, release=0.008):
    a = int(attack * RATE)
    r = int(release * RATE)
    g = 1.0
    if i < a:
        g = i / a
    if i >= n - r:
        g = min(g, (n - 1 - i) / r)
    return g


def write_wav(path, samples, loudness):
    """Scales the sound so that its loudest tenth of a second has the given RMS
    (of full scale). Each effect's is the one at which it lifts the stage song's
    momentary loudness by some 3 LU: heard over the music, never jumping out of
    it, and never so high that its peaks and the music's add up to full scale."""
    window = RATE // 10
    loudest = max(
        math.sqrt(sum(x * x for x in samples[i:i + window]) / window)
        for i in range(0, max(1, len(samples) - window), RATE // 100))
    scale = loudness * 32767 / max(1e-9, loudest)
    scale = min(scale, 0.9 * 32767 / max(abs(x) for x in samples))
    pcm = b"".join(struct.pack("<h", int(round(s * scale))) for s in samples)
    header = (b"RIFF" + struct.pack("<I", 36 + len(pcm)) + b"WAVE" +
              b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16) +
              b"data" + struct.pack("<I", len(pcm)))
    with open(path, "wb") as f:
        f.write(header + pcm)


def phase_tone(freqs, harmonics):
    """A tone whose frequency follows freqs sample by sample, without phase jumps."""
    out = []
    phase = 0.0
    for f in freqs:
        out.append(sum(a * math.sin(k * phase) for k, a in harmonics))
        phase += 2 * math.pi * f / RATE
    return out


def blip(path):
    """A target eaten: two quick bright notes, 0.16 s."""
    n = int(0.16 * RATE)
    freqs = [1318.5 if i < n * 0.35 else 1975.5 for i in range(n)]
    wave = phase_tone(freqs, ((1, 1.0), (2, 0.25), (3, 0.1)))
    # A gentle decay: as loud to the ear as a sharp one, with lower peaks to add to the music's.
    out = [w * envelope(i, n, 0.002, 0.006) * math.exp(-2.5 * i / n) for i, w in enumerate(wave)]
    write_wav(path, out, loudness=0.135)


def game_over(path):
    """The game lost: a falling, wavering tone, 1.0 s."""
    n = int(1.0 * RATE)
    freqs = []
    for i in range(n):
        t = i / RATE
        base = 520 * (0.25 ** t)  # two octaves down over the second
        freqs.append(base * (1 + 0.03 * math.sin(2 * math.pi * 7 * t)))
    wave = phase_tone(freqs, ((1, 1.0), (3, 0.33), (5, 0.2), (7, 0.14)))
    out = [w * envelope(i, n, 0.005, 0.08) * (1 - 0.5 * i / n) for i, w in enumerate(wave)]
    write_wav(path, out, loudness=0.127)


def stage_clear(path):
    """The stage cleared: a rising arpeggio that rings out, 1.5 s."""
    n = int(1.5 * RATE)
    out = [0.0] * n
    steps = [523.25, 659.25, 783.99, 1046.5, 1318.5, 1568.0]
    attack = int(0.004 * RATE)  # each note swells in, so that no step ticks
    for k, f in enumerate(steps):
        start = int(k * 0.09 * RATE)
        for i in range(start, n):
            t = (i - start) / RATE
            # Each step gives way to the next, the last rings out.
            decay = math.exp(-t * (2.2 if k == len(steps) - 1 else 9.0))
            if i - start < attack:
                decay *= 0.5 - 0.5 * math.cos(math.pi * (i - start) / attack)
            out[i] += 0.5 * decay * tone(f, t, ((1, 1.0), (2, 0.4), (3, 0.2), (4, 0.1)))
    out = [s * envelope(i, n, 0.003, 0.05) for i, s in enumerate(out)]
    write_wav(path, out, loudness=0.112)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    stage_song(os.path.join(folder, "Nelup1.mid"))
    fanfare_song(os.path.join(folder, "Nelup2.mid"))
    title_song(os.path.join(folder, "Nelup3.mid"))
    blip(os.path.join(folder, "Nelup1.wav"))
    game_over(os.path.join(folder, "Nelup2.wav"))
    stage_clear(os.path.join(folder, "Nelup3.wav"))


if __name__ == "__main__":
    main()
