#include "platform/modules/module_image.h"

#include <link.h>

#include <cstring>
#include <optional>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/modules/module_stamp.h"

namespace Ovra {
namespace {

using FileHeader = ElfW(Ehdr);
using SegmentHeader = ElfW(Phdr);
using NoteHeader = ElfW(Nhdr);

ByteView Range(ByteView bytes, std::uint64_t offset, std::uint64_t size) {
  if (offset > bytes.size() || size > bytes.size() - offset) throw InvalidDataError("The code module is truncated.");
  return bytes.subspan(offset, size);
}

template <class Record>
Record Read(ByteView bytes, std::uint64_t offset) {
  Record record;
  std::memcpy(&record, Range(bytes, offset, sizeof record).data(), sizeof record);
  return record;
}

FileHeader ReadFileHeader(ByteView image) {
  if (!AsText(image).starts_with(ELFMAG)) throw InvalidDataError("The bytes are not a code module.");
  const auto header = Read<FileHeader>(image, 0);
  if (header.e_type != ET_DYN || header.e_phentsize != sizeof(SegmentHeader)) {
    throw InvalidDataError("The bytes are not a code module for this platform.");
  }
  return header;
}

std::optional<ModuleStamp> FindStamp(ByteView notes) {
  const auto padded = [](std::uint64_t size) { return (size + 3) / 4 * 4; };
  for (std::uint64_t offset = 0; offset + sizeof(ModuleStamp) <= notes.size();) {
    if (const auto stamp = Read<ModuleStamp>(notes, offset); stamp.heading == ModuleStamp::Heading{}) return stamp;
    const auto note = Read<NoteHeader>(notes, offset);
    offset += sizeof note + padded(note.n_namesz) + padded(note.n_descsz);
  }
  return std::nullopt;
}

}  // namespace

std::string InspectModuleImage(ByteView image) {
  const FileHeader header = ReadFileHeader(image);
  const ByteView segments = Range(image, header.e_phoff, header.e_phnum * sizeof(SegmentHeader));
  std::optional<ModuleStamp> stamp;
  for (std::size_t offset = 0; offset < segments.size(); offset += sizeof(SegmentHeader)) {
    // Every segment must be there: the system's loader maps a missing one, and crashes when it touches it.
    const auto segment = Read<SegmentHeader>(segments, offset);
    const ByteView content = Range(image, segment.p_offset, segment.p_filesz);
    if (!stamp && segment.p_type == PT_NOTE) stamp = FindStamp(content);
  }

  const std::string name(stamp ? TrimEnd({stamp->name.data(), stamp->name.size()}, {"\0", 1}) : "");
  if (name.empty()) throw InvalidDataError("The shared object states no module name. Build it with ovra_add_module.");
  if (stamp->interfaceVersion != ModuleInterfaceVersion) {
    throw InvalidDataError(
        Format("Code module '{}' was built for interface version {}, but this client has version {}.", name,
               stamp->interfaceVersion, ModuleInterfaceVersion));
  }
  return name;
}

}  // namespace Ovra
