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
# Songs. A melody is written as "pitch:length" words, lengths in sixteenths;
# "r" is a rest, "-" after a length ties nothing, it is simply a longer note.


def melody(track, tick, text, velocity=96, legato=0.9):
    for word in text.split():
        pitch, length = word.split(":")
        ticks = int(length) * E16
        if pitch != "r":
            track.note(tick, note(pitch), max(E16 // 2, int(ticks * legato)), velocity)
        tick += ticks
    return tick


def chord_notes(name):
    """'C', 'Am', 'F', 'G7', 'Dm7', 'Bb', 'Esus' as root-position triads over C4."""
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
    elif rest.startswith("sus"):
        intervals = [0, 5, 7]
        rest = rest[3:]
    else:
        intervals = [0, 4, 7]
    if rest == "7":
        intervals.append(10)
    elif rest == "maj7":
        intervals.append(11)
    return base, [base + i for i in intervals]


def bass_line(track, tick, chords, pattern, velocity=100, octave=-2):
    """One bar per chord; the pattern is a list of (offset in sixteenths, interval,
    length in sixteenths)."""
    for name in chords:
        root, _ = chord_notes(name)
        for off, interval, length in pattern:
            track.note(tick + off * E16, root + 12 * octave + interval, length * E16 - 20, velocity)
        tick += BAR
    return tick


def pads(track, tick, chords, hits, velocity=70, octave=0):
    """One bar per chord; hits are (offset, length) in sixteenths."""
    for name in chords:
        _, notes = chord_notes(name)
        for off, length in hits:
            track.chord(tick + off * E16, [n + 12 * octave for n in notes], length * E16 - 10,
                        velocity)
        tick += BAR
    return tick


def arpeggio(track, tick, chords, velocity=70, octave=1, step=2, order=(0, 1, 2, 1)):
    for name in chords:
        _, notes = chord_notes(name)
        for i in range(16 // step):
            p = notes[order[i % len(order)] % len(notes)] + 12 * octave
            track.note(tick + i * step * E16, p, step * E16 - 20, velocity)
        tick += BAR
    return tick


def drum_bar(track, tick, pattern, velocity=100):
    """pattern: {key: "x...x..." over 16 sixteenths}; 'X' is accented, 'o' soft."""
    for key, steps in pattern.items():
        for i, c in enumerate(steps):
            if c == ".":
                continue
            v = {"x": velocity, "X": min(127, velocity + 20), "o": velocity // 2}[c]
            track.note(tick + i * E16, key, E16 // 2, v)
    return tick + BAR


def drums(track, tick, bars, pattern, fill=None, velocity=100):
    for i in range(bars):
        last = i == bars - 1
        tick = drum_bar(track, tick, fill if (last and fill) else pattern, velocity)
    return tick


BEAT_ROCK = {KICK: "x.....x.x.......", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."}
BEAT_DRIVE = {KICK: "x...x...x...x...", SNARE: "....x.......x...", HAT: "xoxoxoxoxoxoxoxo"}
BEAT_HALF = {KICK: "x.........x.....", SNARE: "........x.......", HAT: "x...x...x...x..."}
FILL_SNARE = {KICK: "x.......x.......", SNARE: "....x...x.xxXxXX", HAT: "x.x.x.x........."}
FILL_TOMS = {KICK: "x...............", SNARE: "....x...", TOM_HI: "........xx......",
             TOM_MID: "..........xx....", TOM_LO: "............xxXX"}


def title_song(path):
    """The title theme: a bouncy tune in F major, 24 bars at 128 beats a minute."""
    bpm = 128
    lead = Track("Lead", 0, program=80, volume=88, pan=64, reverb=50)
    keys = Track("Piano", 1, program=4, volume=80, pan=44, reverb=60, chorus=30)
    bass = Track("Bass", 2, program=38, volume=100, pan=64, reverb=10)
    kit = Track("Drums", DRUMS, volume=96, reverb=30)

    verse = ["F", "Dm", "Bb", "C", "F", "Dm", "Bb", "C"]
    chorus = ["Bb", "C", "Am", "Dm", "Bb", "C", "F", "F"]
    intro = ["F", "Bb", "F", "C"]
    form = intro + verse + chorus + ["F", "Bb", "Gm", "C"]
    assert len(form) == 24

    t = 0
    melody(lead, t + 4 * BAR, """
        C5:2 F5:2 A5:4 G5:2 F5:2 D5:4 r:4  F5:2 A5:2 C6:4 A5:2 F5:2
        D5:4 F5:4 Bb5:4 A5:4  G5:6 F5:2 E5:4 C5:4
        C5:2 F5:2 A5:4 G5:2 F5:2 D5:4 r:4  F5:2 A5:2 C6:4 D6:2 C6:2
        Bb5:4 A5:4 G5:4 Bb5:4  A5:12 r:4""")
    melody(lead, t + 12 * BAR, """
        D6:4 C6:4 Bb5:4 A5:4  G5:4 A5:4 Bb5:4 C6:4  C6:6 A5:2 E5:8  F5:4 A5:4 D6:8
        D6:4 C6:4 Bb5:4 D6:4  E6:4 D6:4 C6:4 Bb5:4  A5:16  r:16""")
    melody(lead, t + 20 * BAR, """
        A5:2 C6:2 A5:2 F5:2 C5:8  D5:2 F5:2 Bb5:4 A5:4 G5:4
        G5:4 Bb5:4 D6:4 C6:4  C6:8 E5:4 G5:4""", velocity=84)

    pads(keys, t, form, [(0, 3), (6, 2), (10, 6)], velocity=60)
    bass_line(bass, t, form, [(0, 0, 3), (3, 12, 1), (6, 0, 2), (8, 7, 2), (10, 0, 2),
                              (12, 12, 2), (14, 7, 2)], velocity=104)
    tk = drums(kit, 0, 4, BEAT_HALF, fill=FILL_SNARE, velocity=90)
    tk = drums(kit, tk, 8, BEAT_ROCK, fill=FILL_SNARE)
    tk = drums(kit, tk, 8, BEAT_DRIVE, fill=FILL_TOMS)
    tk = drums(kit, tk, 4, BEAT_ROCK, fill=FILL_SNARE)
    write_midi(path, "The Nelup title", bpm, 24, [lead, keys, bass, kit])


def stage_song(path):
    """The stage song: driving, in A minor, 48 bars at 150 beats a minute, in four
    sections so that it wears well over a long stage."""
    bpm = 150
    lead = Track("Lead", 0, program=81, volume=80, pan=64, reverb=40)
    bell = Track("Bells", 1, program=11, volume=84, pan=84, reverb=70)
    keys = Track("Strings", 3, program=48, volume=70, pan=40, reverb=70)
    bass = Track("Bass", 2, program=38, volume=104, reverb=10)
    kit = Track("Drums", DRUMS, volume=100, reverb=20)

    a = ["Am", "F", "C", "G"] * 2
    b = ["Dm", "Am", "Bb", "F", "Dm", "Am", "E", "E"]
    c = ["F", "G", "Am", "Am", "F", "G", "C", "E"]
    form = a + a + b + c + a + ["Am", "F", "G", "E", "Am", "F", "G", "E"]
    assert len(form) == 48
    eighth_bass = [(i * 2, 0 if i % 4 != 3 else 12, 2) for i in range(8)]
    bass_line(bass, 0, form, eighth_bass, velocity=100)
    pads(keys, 0, form, [(0, 16)], velocity=56, octave=0)
    arpeggio(bell, 8 * BAR, a + b[:0], velocity=64, octave=1, step=2, order=(0, 1, 2, 1))

    theme = """
        A5:4 C6:2 A5:2 E5:4 A5:4  F5:4 A5:2 C6:2 D6:4 C6:4
        E5:4 G5:2 C6:2 B5:4 G5:4  G5:8 B5:4 D6:4
        E6:4 D6:2 C6:2 B5:4 A5:4  A5:4 C6:2 F5:2 A5:8
        G5:4 C6:2 E6:2 D6:4 C6:4  B5:12 r:4"""
    melody(lead, 8 * BAR, theme, velocity=92)
    melody(lead, 16 * BAR, """
        F5:6 A5:2 D6:8  E5:6 A5:2 C6:8  D6:4 F6:4 D6:4 Bb5:4  A5:16
        F5:4 E5:4 D5:4 F5:4  A5:4 G5:4 E5:4 C5:4  B4:4 E5:4 G#5:4 B5:4  E6:12 r:4""", velocity=88)
    melody(bell, 24 * BAR, """
        A5:2 C6:2 F6:4 E6:2 C6:2 G5:4  B5:2 D6:2 G6:4 F6:2 D6:2 B5:4
        C6:2 E6:2 A6:8 E6:4  A6:2 G6:2 E6:2 C6:2 A5:8
        A5:2 C6:2 F6:4 E6:2 C6:2 G5:4  B5:2 D6:2 G6:4 F6:2 D6:2 B5:4
        C6:4 E6:4 G6:4 C7:4  B6:4 G#6:4 E6:4 B5:4""", velocity=80)
    melody(lead, 32 * BAR, theme, velocity=96)
    melody(lead, 40 * BAR, """
        A5:2 B5:2 C6:2 E6:2 A6:4 E6:4  F6:2 E6:2 C6:2 A5:2 F5:8
        G5:2 A5:2 B5:2 D6:2 G6:4 D6:4  E6:4 D6:4 B5:4 G#5:4
        A5:4 E5:4 A5:4 C6:4  F5:4 A5:4 C6:4 F6:4  G6:4 F6:4 E6:4 D6:4  E6:8 B5:8""", velocity=90)

    tk = drums(kit, 0, 8, BEAT_DRIVE, fill=FILL_SNARE, velocity=90)
    tk = drums(kit, tk, 8, BEAT_DRIVE, fill=FILL_SNARE)
    tk = drums(kit, tk, 8, BEAT_ROCK, fill=FILL_TOMS)
    tk = drums(kit, tk, 8, BEAT_HALF, fill=FILL_SNARE, velocity=90)
    tk = drums(kit, tk, 8, BEAT_DRIVE, fill=FILL_TOMS)
    tk = drums(kit, tk, 8, BEAT_DRIVE, fill=FILL_SNARE)
    kit.note(8 * BAR, CRASH, E8, 100)
    kit.note(32 * BAR, CRASH, E8, 110)
    write_midi(path, "The Nelup stage", bpm, 48, [lead, bell, keys, bass, kit])


def fanfare_song(path):
    """The congratulation piece: a bright brass fanfare in C major, 14 bars at
    112 beats a minute."""
    bpm = 112
    trumpet = Track("Trumpet", 0, program=56, volume=100, pan=70, reverb=60)
    brass = Track("Brass", 1, program=61, volume=84, pan=50, reverb=70)
    bass = Track("Tuba", 2, program=58, volume=96, reverb=40)
    timp = Track("Timpani", 3, program=47, volume=90, reverb=50)
    kit = Track("Drums", DRUMS, volume=92, reverb=50)

    form = ["C", "F", "C", "G", "C", "F", "G", "C", "Am", "F", "G", "G", "C", "C"]
    melody(trumpet, 0, """
        C5:2 C5:1 C5:1 G5:8 r:4  A5:2 A5:1 A5:1 F5:4 A5:4 C6:4
        G5:3 E5:1 C5:4 E5:4 G5:4  D5:12 G4:4
        C5:2 E5:2 G5:2 C6:2 E6:8  F6:4 E6:4 D6:4 C6:4  B5:4 C6:4 D6:4 G5:4  C6:16
        A5:4 C6:4 E6:8  F6:4 E6:4 D6:4 C6:4  D6:6 C6:2 B5:4 A5:4  B5:4 D6:4 G6:8
        G6:2 E6:2 C6:2 G5:2 C6:2 E6:2 G6:4  C7:12 r:4""", velocity=104)
    pads(brass, 0, form, [(0, 6), (8, 8)], velocity=74)
    bass_line(bass, 0, form, [(0, 0, 6), (8, 7, 4), (12, 0, 4)], velocity=96, octave=-2)
    for bar, name in enumerate(form):
        root, _ = chord_notes(name)
        timp.note(bar * BAR, root - 24 if root - 24 >= note("C2") else root - 12, BEAT, 96)
        timp.note(bar * BAR + 2 * BEAT, root - 17, BEAT, 80)
    t = 0
    for bar in range(14):
        fill = bar in (3, 7, 11, 13)
        t = drum_bar(kit, t, FILL_SNARE if fill else
                     {KICK: "x.......x.......", SNARE: "....x..x....x...", HAT: "x.x.x.x.x.x.x.x."})
    for bar in (0, 4, 8, 12):
        kit.note(bar * BAR, CRASH, E8, 110)
    write_midi(path, "The Nelup congratulation", bpm, 14, [trumpet, brass, bass, timp, kit])


# ---------------------------------------------------------------------------
# Effects: 44.1 kHz mono, 16-bit; every sound fades in and out over a few
# milliseconds so that it starts and ends without a click.

RATE = 44100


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


def write_wav(path, samples, peak=0.7):
    top = max(1e-9, max(abs(s) for s in samples))
    scale = peak * 32767 / top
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
    out = [w * envelope(i, n, 0.002, 0.006) * math.exp(-6 * i / n) for i, w in enumerate(wave)]
    write_wav(path, out, peak=0.6)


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
    write_wav(path, out, peak=0.6)


def stage_clear(path):
    """The stage cleared: a rising arpeggio that rings out, 1.5 s."""
    n = int(1.5 * RATE)
    out = [0.0] * n
    steps = [523.25, 659.25, 783.99, 1046.5, 1318.5, 1568.0]
    for k, f in enumerate(steps):
        start = int(k * 0.09 * RATE)
        for i in range(start, n):
            t = (i - start) / RATE
            decay = math.exp(-t * (2.2 if k == len(steps) - 1 else 5.0))
            out[i] += 0.5 * decay * tone(f, t, ((1, 1.0), (2, 0.4), (3, 0.2), (4, 0.1)))
    out = [s * envelope(i, n, 0.003, 0.05) for i, s in enumerate(out)]
    write_wav(path, out, peak=0.6)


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
