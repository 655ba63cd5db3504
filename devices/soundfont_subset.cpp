// The cut-down SoundFont: the preset tables of the chosen presets copied with every
// index renumbered, and the reader through which FluidSynth loads the result.
#include "devices/soundfont_subset.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "devices/little_endian.h"
#include "devices/sound_file.h"

namespace {

// Record sizes of the preset tables.
constexpr size_t Phdr = 38;
constexpr size_t Bag = 4;
constexpr size_t Mod = 10;
constexpr size_t Gen = 4;
constexpr size_t Inst = 22;
constexpr size_t Shdr = 46;
// The generators the copy reads.
constexpr uint16_t InstrumentGen = 41;
constexpr uint16_t SampleGen = 53;
constexpr uint16_t KeyRangeGen = 43;
constexpr uint16_t VelRangeGen = 44;
// The preset tables of a SoundFont are some megabytes at most.
constexpr uint32_t MaxPresetTableBytes = 64u << 20;

// One table of the preset data: its records, the last of which ends the table.
struct Table {
  const uint8_t* Data = nullptr;
  size_t Count = 0;  // records, the terminal one included
  size_t RecordSize = 0;
  const uint8_t* At(size_t i) const { return Data + i * RecordSize; }
};

// The zones [first, last) of entry i of a header table whose bag index sits at
// offset `bagAt` of each record, checked against the bag table.
bool Zones(const Table& headers, size_t bagAt, size_t i, const Table& bags, size_t& first,
           size_t& last) {
  first = ReadLe<uint16_t>(headers.At(i) + bagAt);
  last = ReadLe<uint16_t>(headers.At(i + 1) + bagAt);
  return first <= last && last < bags.Count;
}

// Generators and modulators [first, last) of bag j.
bool Range(const Table& bags, size_t at, size_t j, const Table& items, size_t& first,
           size_t& last) {
  first = ReadLe<uint16_t>(bags.At(j) + at);
  last = ReadLe<uint16_t>(bags.At(j + 1) + at);
  return first <= last && last < items.Count;
}

// The notes among `played` that the zone with generators [g0, g1) sounds for. A
// range counts only where FluidSynth reads it, as the zone's first generators.
PlayedNotes ZoneNotes(const Table& gens, size_t g0, size_t g1, const PlayedNotes& played) {
  int keyLo = 0;
  int keyHi = 127;
  int velLo = 0;
  int velHi = 127;
  size_t g = g0;
  if (g < g1 && ReadLe<uint16_t>(gens.At(g)) == KeyRangeGen) {
    keyLo = gens.At(g)[2];
    keyHi = gens.At(g)[3];
    ++g;
  }
  if (g < g1 && ReadLe<uint16_t>(gens.At(g)) == VelRangeGen) {
    velLo = gens.At(g)[2];
    velHi = gens.At(g)[3];
  }
  PlayedNotes inside;
  for (int key = keyLo; key <= std::min(keyHi, 127); ++key) {
    for (int vel = velLo; vel <= std::min(velHi, 127); ++vel) inside.set(NoteBit(key, vel));
  }
  return inside & played;
}

void Append(std::vector<uint8_t>& out, const uint8_t* p, size_t n) {
  out.insert(out.end(), p, p + n);
}

void Chunk(std::vector<uint8_t>& out, std::string_view id, const std::vector<uint8_t>& body) {
  Append(out, reinterpret_cast<const uint8_t*>(id.data()), 4);
  AppendLe(out, static_cast<uint32_t>(body.size()));
  Append(out, body.data(), body.size());
}

// Copies the zones of the chosen headers (presets or instruments) with their bags,
// modulators and generators, each index renumbered; the generator `linkGen` names
// an entry of the next level down, which `link` renumbers (false: a bad index).
// A zone is kept if it sounds for any of the header's notes, a first zone without
// a link (the header's global zone) always; FluidSynth ignores any other zone
// without a link.
template <typename Link>
bool CopyLevel(const Table& headers, const std::vector<size_t>& chosen,
               const std::vector<PlayedNotes>& notes, const Table& bags, const Table& mods,
               const Table& gens, uint16_t linkGen, Link link, std::vector<uint8_t>& outHeaders,
               std::vector<uint8_t>& outBags, std::vector<uint8_t>& outMods,
               std::vector<uint8_t>& outGens) {
  const size_t bagAt = headers.RecordSize == Phdr ? 24 : 20;
  size_t bagCount = 0;
  size_t modCount = 0;
  size_t genCount = 0;
  for (size_t c = 0; c < chosen.size(); ++c) {
    const size_t i = chosen[c];
    size_t first = 0;
    size_t last = 0;
    if (!Zones(headers, bagAt, i, bags, first, last)) return false;
    const size_t start = outHeaders.size();
    Append(outHeaders, headers.At(i), headers.RecordSize);
    WriteLe(&outHeaders[start + bagAt], static_cast<uint16_t>(bagCount));
    for (size_t j = first; j < last; ++j) {
      size_t g0 = 0;
      size_t g1 = 0;
      size_t m0 = 0;
      size_t m1 = 0;
      if (!Range(bags, 0, j, gens, g0, g1) || !Range(bags, 2, j, mods, m0, m1)) return false;
      bool linked = false;
      for (size_t g = g0; g < g1; ++g) linked = linked || ReadLe<uint16_t>(gens.At(g)) == linkGen;
      const PlayedNotes zoneNotes = ZoneNotes(gens, g0, g1, notes[c]);
      if (linked ? zoneNotes.none() : j != first) continue;
      uint8_t bag[Bag];
      WriteLe(bag, static_cast<uint16_t>(genCount));
      WriteLe(bag + 2, static_cast<uint16_t>(modCount));
      Append(outBags, bag, Bag);
      ++bagCount;
      for (size_t m = m0; m < m1; ++m) Append(outMods, mods.At(m), Mod);
      modCount += m1 - m0;
      for (size_t g = g0; g < g1; ++g) {
        uint8_t gen[Gen];
        std::memcpy(gen, gens.At(g), Gen);
        if (ReadLe<uint16_t>(gen) == linkGen) {
          uint16_t renumbered = 0;
          if (!link(ReadLe<uint16_t>(gen + 2), zoneNotes, renumbered)) return false;
          WriteLe(gen + 2, renumbered);
        }
        Append(outGens, gen, Gen);
      }
      genCount += g1 - g0;
    }
    if (bagCount > 0xFFFF || modCount > 0xFFFF || genCount > 0xFFFF) return false;
  }
  // The terminal records: the last header names the end of the bags, the last bag
  // the end of the generators and modulators.
  const size_t start = outHeaders.size();
  Append(outHeaders, headers.At(headers.Count - 1), headers.RecordSize);
  WriteLe(&outHeaders[start + bagAt], static_cast<uint16_t>(bagCount));
  uint8_t bag[Bag];
  WriteLe(bag, static_cast<uint16_t>(genCount));
  WriteLe(bag + 2, static_cast<uint16_t>(modCount));
  Append(outBags, bag, Bag);
  outMods.resize(outMods.size() + Mod, 0);
  outGens.resize(outGens.size() + Gen, 0);
  return true;
}

// Renumbers the entries of a lower level in the order they are first named.
struct Renumbering {
  size_t Limit;  // entries there are, the terminal one excluded
  std::map<uint16_t, uint16_t> Index;
  std::vector<size_t> Order;
  std::vector<PlayedNotes> Notes;  // each entry is played with, in the new order
  bool operator()(uint16_t old, const PlayedNotes& played, uint16_t& renumbered) {
    if (old >= Limit) return false;
    const auto [it, added] = Index.emplace(old, static_cast<uint16_t>(Order.size()));
    if (added) {
      Order.push_back(old);
      Notes.emplace_back();
    }
    Notes[it->second] |= played;
    renumbered = it->second;
    return true;
  }
};

// The subsets FluidSynth's loader reaches by name. Never destroyed: a device opener
// that a close left waiting on a slow sound server lets its synthesiser go when it
// ends, which may be while the statics are destroyed at exit (the tests' exit, which
// does not wait for it); and the sound fuzz target keeps a Sound in a static of its own.
struct SubsetRegistry {
  std::mutex Lock;
  std::map<std::string, std::shared_ptr<const SoundFontSubset>> Subsets;
  uint64_t Registered = 0;
};
SubsetRegistry& Registry() {
  static auto* const Only = new SubsetRegistry;
  return *Only;
}

struct Reading {
  std::shared_ptr<const SoundFontSubset> Subset;
  uint64_t At = 0;
};

void* OpenSubset(const char* name) {
  SubsetRegistry& registry = Registry();
  const std::lock_guard guard(registry.Lock);
  const auto it = registry.Subsets.find(name == nullptr ? "" : name);
  if (it == registry.Subsets.end()) return nullptr;
  return new Reading{it->second, 0};
}

int ReadSubset(void* buffer, fluid_long_long_t count, void* handle) {
  auto& r = *static_cast<Reading*>(handle);
  if (count < 0 ||
      !r.Subset->Read(r.At, static_cast<uint8_t*>(buffer), static_cast<uint64_t>(count)))
    return FLUID_FAILED;
  r.At += static_cast<uint64_t>(count);
  return FLUID_OK;
}

int SeekSubset(void* handle, fluid_long_long_t offset, int origin) {
  auto& r = *static_cast<Reading*>(handle);
  const auto size = static_cast<fluid_long_long_t>(r.Subset->Size());
  fluid_long_long_t base = 0;
  if (origin == SEEK_CUR)
    base = static_cast<fluid_long_long_t>(r.At);
  else if (origin == SEEK_END)
    base = size;
  else if (origin != SEEK_SET)
    return FLUID_FAILED;
  if (offset < -base || offset > size - base) return FLUID_FAILED;
  r.At = static_cast<uint64_t>(base + offset);
  return FLUID_OK;
}

fluid_long_long_t TellSubset(void* handle) {
  return static_cast<fluid_long_long_t>(static_cast<Reading*>(handle)->At);
}

int CloseSubset(void* handle) {
  delete static_cast<Reading*>(handle);
  return FLUID_OK;
}

}  // namespace

bool SoundFontSubset::Read(uint64_t at, uint8_t* out, uint64_t count) const {
  if (at > Size() || count > Size() - at) return false;
  const auto part = [&](uint64_t partAt, uint64_t partSize, auto copy) {
    if (count == 0 || at >= partAt + partSize || at < partAt) return true;
    const uint64_t n = std::min(count, partAt + partSize - at);
    if (!copy(at - partAt, n)) return false;
    out += n;
    at += n;
    count -= n;
    return true;
  };
  const auto fromMemory = [&](const std::vector<uint8_t>& bytes) {
    return [&](uint64_t from, uint64_t n) {
      std::memcpy(out, bytes.data() + from, n);
      return true;
    };
  };
  const uint64_t tailAt = Head.size() + SharedLength;
  return part(0, Head.size(), fromMemory(Head)) &&
         part(Head.size(), SharedLength,
              [&](uint64_t from, uint64_t n) {
                return ReadExactly(File, out, n, SharedFrom + from);
              }) &&
         part(tailAt, Tail.size(), fromMemory(Tail)) && count == 0;
}

std::optional<SoundFontSubset> SubsetSoundFont(
    int file, const std::map<std::pair<int, int>, PlayedNotes>& keep) {
  struct stat st {};
  if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  uint8_t header[12];
  if (fileSize < 12 || !ReadExactly(file, header, 12, 0) || std::memcmp(header, "RIFF", 4) != 0 ||
      std::memcmp(header + 8, "sfbk", 4) != 0)
    return std::nullopt;
  const uint64_t riffEnd =
      std::min<uint64_t>(fileSize, 8 + static_cast<uint64_t>(ReadLe<uint32_t>(header + 4)));

  // The top-level lists in order; the preset data is the last one read.
  uint64_t at = 12;
  uint64_t pdtaAt = 0;
  uint32_t pdtaSize = 0;
  while (at + 12 <= riffEnd) {
    uint8_t list[12];
    if (!ReadExactly(file, list, 12, at)) return std::nullopt;
    const uint64_t size = ReadLe<uint32_t>(list + 4);
    if (size < 4 || size > riffEnd - at - 8) return std::nullopt;
    if (std::memcmp(list, "LIST", 4) == 0 && std::memcmp(list + 8, "pdta", 4) == 0) {
      pdtaAt = at;
      pdtaSize = static_cast<uint32_t>(size);
      break;
    }
    at += 8 + size + (size & 1);
  }
  if (pdtaAt == 0 || pdtaSize > MaxPresetTableBytes) return std::nullopt;
  std::vector<uint8_t> pdta(pdtaSize - 4);
  if (!ReadExactly(file, pdta.data(), pdta.size(), pdtaAt + 12)) return std::nullopt;

  // The nine tables, each once, in whole records, each with its terminal record.
  constexpr std::string_view Ids[] = {"phdr", "pbag", "pmod", "pgen", "inst",
                                      "ibag", "imod", "igen", "shdr"};
  constexpr size_t Sizes[] = {Phdr, Bag, Mod, Gen, Inst, Bag, Mod, Gen, Shdr};
  Table tables[9];
  for (size_t p = 0; p + 8 <= pdta.size();) {
    const uint32_t size = ReadLe<uint32_t>(&pdta[p + 4]);
    if (size > pdta.size() - p - 8) return std::nullopt;
    const std::string_view id(reinterpret_cast<const char*>(&pdta[p]), 4);
    for (size_t t = 0; t < 9; ++t) {
      if (id != Ids[t]) continue;
      if (tables[t].Data != nullptr || size % Sizes[t] != 0 || size < Sizes[t]) return std::nullopt;
      tables[t] = {&pdta[p + 8], size / Sizes[t], Sizes[t]};
    }
    p += 8 + size;
  }
  for (const Table& t : tables) {
    if (t.Data == nullptr || t.Count > 0x10000) return std::nullopt;
  }
  const auto& [phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr] = tables;

  std::vector<size_t> presets;
  std::vector<PlayedNotes> presetNotes;
  for (size_t i = 0; i + 1 < phdr.Count; ++i) {
    const uint8_t* p = phdr.At(i);
    const auto it = keep.find({ReadLe<uint16_t>(p + 22), ReadLe<uint16_t>(p + 20)});
    if (it == keep.end()) continue;
    presets.push_back(i);
    presetNotes.push_back(it->second);
  }
  if (presets.empty()) return std::nullopt;

  std::vector<uint8_t> out[9];
  Renumbering instruments{inst.Count - 1, {}, {}, {}};
  Renumbering samples{shdr.Count - 1, {}, {}, {}};
  if (!CopyLevel(phdr, presets, presetNotes, pbag, pmod, pgen, InstrumentGen, std::ref(instruments),
                 out[0], out[1], out[2], out[3]) ||
      !CopyLevel(inst, instruments.Order, instruments.Notes, ibag, imod, igen, SampleGen,
                 std::ref(samples), out[4], out[5], out[6], out[7]))
    return std::nullopt;
  // A stereo sample's other half comes along, however it was named.
  for (size_t k = 0; k < samples.Order.size(); ++k) {
    const uint8_t* s = shdr.At(samples.Order[k]);
    uint16_t renumbered = 0;
    if ((ReadLe<uint16_t>(s + 44) & 0x0E) != 0 && ReadLe<uint16_t>(s + 42) < samples.Limit)
      samples(ReadLe<uint16_t>(s + 42), {}, renumbered);
  }
  for (size_t old : samples.Order) {
    const size_t start = out[8].size();
    Append(out[8], shdr.At(old), Shdr);
    const uint16_t link = ReadLe<uint16_t>(shdr.At(old) + 42);
    const auto it = samples.Index.find(link);
    WriteLe<uint16_t>(&out[8][start + 42], it == samples.Index.end() ? 0 : it->second);
  }
  Append(out[8], shdr.At(shdr.Count - 1), Shdr);

  std::vector<uint8_t> body;
  Append(body, reinterpret_cast<const uint8_t*>("pdta"), 4);
  for (size_t t = 0; t < 9; ++t) Chunk(body, Ids[t], out[t]);

  SoundFontSubset subset;
  subset.File = file;
  subset.SharedFrom = 12;
  subset.SharedLength = pdtaAt - 12;
  Chunk(subset.Tail, "LIST", body);
  Append(subset.Head, reinterpret_cast<const uint8_t*>("RIFF"), 4);
  AppendLe(subset.Head, static_cast<uint32_t>(4 + subset.SharedLength + subset.Tail.size()));
  Append(subset.Head, reinterpret_cast<const uint8_t*>("sfbk"), 4);
  return subset;
}

std::string RegisterSoundFontSubset(std::shared_ptr<const SoundFontSubset> subset) {
  SubsetRegistry& registry = Registry();
  const std::lock_guard guard(registry.Lock);
  // A name no file can have: FluidSynth's other loaders find nothing under it.
  std::string name =
      "/proc/self/fd/-1/nelup-soundfont-subset-" + std::to_string(++registry.Registered) + ".sf2";
  registry.Subsets[name] = std::move(subset);
  return name;
}

void ForgetSoundFontSubset(const std::string& name) {
  SubsetRegistry& registry = Registry();
  const std::lock_guard guard(registry.Lock);
  registry.Subsets.erase(name);
}

fluid_sfloader_t* NewSoundFontSubsetLoader(fluid_settings_t* settings) {
  fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
  if (loader == nullptr) return nullptr;
  fluid_sfloader_set_callbacks(loader, OpenSubset, ReadSubset, SeekSubset, TellSubset, CloseSubset);
  return loader;
}
