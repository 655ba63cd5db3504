#!/usr/bin/env bash
# Writes the seed corpora: for each target a few valid files and a few broken ones
# (empty, truncated, wrong size or format, bad headers). The seeds are committed;
# this script is how they were made. Needs ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")"
assets=../../assets
rm -rf corpus
mkdir -p corpus/sprite_sheet corpus/midi_file corpus/sound

# The sprite sheet and icons. No time stamps in the PNGs: the same script, the same files.
convert() { command convert "${@:1:$#-1}" -define png:exclude-chunks=date,time "${@: -1}"; }
s=corpus/sprite_sheet
cp "$assets/sprites.png" $s/sheet.png
cp "$assets/icon-16.png" $s/icon-16.png
head -c 4000 "$assets/sprites.png" >$s/sheet-truncated.png
: >$s/empty.png
printf 'not a picture\n' >$s/text.png
convert -size 495x32 xc:red PNG24:$s/wrong-width.png
convert -size 496x32 gradient:blue-yellow PNG8:$s/palette.png
convert -size 496x32 gradient:white-black -depth 16 -define png:color-type=4 $s/grey-alpha-16.png
convert -size 496x32 gradient:red-blue -interlace PNG PNG24:$s/interlaced.png
# A flipped byte in the middle of the image data: the checksum no longer matches.
cp "$assets/sprites.png" $s/bad-crc.png
printf '\xff' | dd of=$s/bad-crc.png bs=1 seek=2000 conv=notrunc status=none

# Bytes by number, and big- and little-endian words.
# shellcheck disable=SC2059 # the format is the octal escape of the byte
byte() { printf "\\$(printf %03o "$1")"; }
be16() { byte $(($1 >> 8)); byte $(($1 & 255)); }
be32() { be16 $(($1 >> 16)); be16 $(($1 & 65535)); }
le16() { byte $(($1 & 255)); byte $(($1 >> 8)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }

# Standard MIDI Files: mthd FORMAT TRACKS DIVISION; mtrk 'ESCAPED BYTES' (length computed).
mthd() { printf 'MThd'; be32 6; be16 "$1"; be16 "$2"; be16 "$3"; }
mtrk() {
  local n
  n=$(printf '%b' "$1" | wc -c)
  printf 'MTrk'; be32 "$n"; printf '%b' "$1"
}
# One note, a tempo change and the end of the track.
one_note='\x00\xff\x51\x03\x07\xa1\x20\x00\xc0\x00\x00\x90\x3c\x64\x60\x80\x3c\x00\x00\xff\x2f\x00'
# Running status: the second and third note-on reuse the status byte.
running='\x00\x90\x3c\x64\x30\x40\x64\x30\x43\x64\x30\x3c\x00\x00\x40\x00\x00\x43\x00\x00\xff\x2f\x00'
m=corpus/midi_file
{ mthd 0 1 96; mtrk "$one_note"; } >$m/one-note.mid
{ mthd 1 2 480; mtrk '\x00\xff\x58\x04\x04\x02\x18\x08\x00\xff\x2f\x00'; mtrk "$running"; } >$m/two-tracks.mid
cp "$assets/Nelup2.mid" $m/fanfare.mid
head -c 1000 "$assets/Nelup2.mid" >$m/fanfare-truncated.mid
mthd 0 1 96 >$m/header-only.mid
{ mthd 0 1 96; mtrk '\x00\x90\x3c\x64\x60\x80\x3c\x00'; } >$m/no-end-of-track.mid
{ mthd 2 1 96; mtrk "$one_note"; } >$m/format-2.mid
{ mthd 0 1 $((0xe728)); mtrk "$one_note"; } >$m/smpte.mid
{ mthd 0 1 96; mtrk '\x00\xf0\x05\x7e\x7f\x09\x01\xf7\x00\xff\x2f\x00'; } >$m/sysex.mid
printf 'RIFF\x00\x00\x00\x00RMIDdata' >$m/riff.mid
: >$m/empty.mid

# Sound files, played both as the song and as the effect.
w=corpus/sound
cp $m/one-note.mid $m/two-tracks.mid $m/fanfare-truncated.mid $w/
# wav RATE CHANNELS BITS FRAMES: a PCM WAV of a short square wave.
wav() {
  local rate=$1 channels=$2 bits=$3 frames=$4
  local block=$((channels * bits / 8)) data=$((frames * channels * bits / 8))
  printf 'RIFF'; le32 $((36 + data)); printf 'WAVEfmt '; le32 16; le16 1; le16 "$channels"
  le32 "$rate"; le32 $((rate * block)); le16 "$block"; le16 "$bits"; printf 'data'; le32 "$data"
  local i
  for ((i = 0; i < data; i++)); do
    if (((i / 64) % 2)); then printf '\x40'; else printf '\xc0'; fi
  done
}
wav 22050 1 16 200 >$w/mono-16.wav
wav 44100 2 16 100 >$w/stereo-16.wav
wav 8000 1 8 300 >$w/mono-8.wav
head -c 300 "$assets/Nelup1.wav" >$w/blip-truncated.wav
# A header that promises far more data than the file holds.
wav 44100 2 16 10 >$w/long-data.wav
truncate -s 40 $w/long-data.wav
printf '\xff\xff\xff\x7f' >>$w/long-data.wav
# A format chunk with zero channels and a zero block size.
wav 44100 0 16 0 >$w/no-channels.wav
head -c 64 /dev/zero | tr '\0' '\125' >$w/noise.wav
# Ten bytes of no known format: too short for the mixer's look at the first twelve.
printf '\xeeI\xb1\xa0ta\xff\xff\xff\x7f' >$w/short-unknown.wav
: >$w/empty.wav
# A song under an effect's name: the mixer alone would render all of it into memory.
printf '\x4d\x54\x68\x64\x00\x00\x00\x06\x2c\x00\x00\x01\x00\x60\x4d\x54\x72\x6b\x00\x00\x00\x16\x00\xff\x51\x03\x07\xa1\x20\x00\xc0\x00\xff\x8f\x3c\x64\x60\x80\x3c\x00\x00\xff\x2f\x00' >$w/song-as-effect.wav
# SoundFonts: a small one of two presets (a piano of two zones, the standard kit)
# over a stereo pair of samples, and broken ones.
f=corpus/soundfont_subset
mkdir -p $f
python3 - $f <<'PY'
import struct, sys
out = sys.argv[1]
def chunk(i, body): return i + struct.pack('<I', len(body)) + body + (b'\0' if len(body) % 2 else b'')
def lst(kind, *chunks): return chunk(b'LIST', kind + b''.join(chunks))
def name(n): return n.encode().ljust(20, b'\0')
def gen(op, amount): return struct.pack('<HH', op, amount)
def rng(op, lo, hi): return struct.pack('<HBB', op, lo, hi)
phdr = b''.join(name(n) + struct.pack('<HHHIII', p, b, bag, 0, 0, 0)
                for n, p, b, bag in [('Piano', 0, 0, 0), ('Kit', 0, 128, 2), ('EOP', 0, 0, 3)])
pbag = b''.join(struct.pack('<HH', g, 0) for g in (0, 2, 4, 6))
pgen = rng(43, 0, 59) + gen(41, 0) + rng(43, 60, 127) + gen(41, 1) + rng(43, 35, 81) + gen(41, 1) + gen(0, 0)
inst = b''.join(name(n) + struct.pack('<H', bag) for n, bag in [('Low', 0), ('High', 1), ('EOI', 3)])
ibag = b''.join(struct.pack('<HH', g, 0) for g in (0, 2, 4, 6))
igen = rng(43, 0, 127) + gen(53, 0) + rng(43, 0, 63) + gen(53, 0) + rng(43, 64, 127) + gen(53, 1) + gen(0, 0)
shdr = b''.join(name(n) + struct.pack('<IIIIIbbHH', s, s + 64, s + 8, s + 56, 32000, 60, 0, link, kind)
                for n, s, link, kind in [('Left', 0, 1, 4), ('Right', 110, 0, 2)]) + name('EOS') + bytes(26)
smpl = b''.join(struct.pack('<h', 8000 if (i // 8) % 2 else -8000) for i in range(220))
info = lst(b'INFO', chunk(b'ifil', struct.pack('<HH', 2, 1)), chunk(b'isng', b'EMU8000\0'), chunk(b'INAM', b'Seed\0\0'))
pdta = lst(b'pdta', chunk(b'phdr', phdr), chunk(b'pbag', pbag), chunk(b'pmod', bytes(10)), chunk(b'pgen', pgen),
           chunk(b'inst', inst), chunk(b'ibag', ibag), chunk(b'imod', bytes(10)), chunk(b'igen', igen),
           chunk(b'shdr', shdr))
def sf2(*lists): return chunk(b'RIFF', b'sfbk' + b''.join(lists))
good = sf2(info, lst(b'sdta', chunk(b'smpl', smpl)), pdta)
files = {
    'two-presets.sf2': good,
    'truncated.sf2': good[:len(good) - 40],
    'no-presets.sf2': sf2(info, lst(b'sdta', chunk(b'smpl', smpl))),
    # The piano's second zone names an instrument that is not there.
    'bad-instrument.sf2': good.replace(gen(41, 1), gen(41, 9), 1),
    'empty.sf2': b'',
}
for n, data in files.items():
    open(f'{out}/{n}', 'wb').write(data)
PY
du -sh corpus/*
