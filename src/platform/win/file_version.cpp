// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/file_version.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string_view>
#include <system_error>

namespace win {
namespace {

namespace fs = std::filesystem;

// ---- The block's layout ----

constexpr std::size_t kNodeHeaderBytes = 6;  // wLength, wValueLength, wType
// The type decides how a node's value length is counted: bytes for binary nodes, 16-bit units for
// text nodes. ParseNode refuses other types.
constexpr std::uint16_t kBinaryNode = 0;
constexpr std::uint16_t kTextNode = 1;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BDu;
constexpr std::uint32_t kFixedInfoStructVersion = 0x00010000u;
constexpr std::uint32_t kFixedInfoFlagsMask = 0x3Fu;
constexpr std::uint32_t kFileTypeApplication = 1;  // VFT_APP
// Thirteen 32-bit words, 52 bytes: as many as BuildVersionBlock writes, and the one non-empty size
// ParseRoot accepts.
constexpr std::size_t kFixedInfoBytes = 13 * 4;
constexpr std::u16string_view kRootKey = u"VS_VERSION_INFO";

// Rounds up to a multiple of four: 38 gives 40, and 40 stays 40.
constexpr std::size_t Align4(std::size_t n) {
  return (n + 3) & ~std::size_t{3};
}

// Little-endian and without a bounds check: the caller must know that both bytes lie in the span.
std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Read16(bytes, at)) |
         (static_cast<std::uint32_t>(Read16(bytes, at + 2)) << 16);
}

// One node of a block, as offsets into it.
struct Node {
  // All offsets count from the start of the block, not of the node, so alignment computed on them
  // matches what WriteNode pads.
  std::size_t begin = 0;
  std::size_t end = 0;  // begin + wLength
  std::uint16_t type = kBinaryNode;
  std::size_t key_begin = 0;
  std::size_t key_units = 0;  // without the terminating NUL
  std::size_t value_begin = 0;
  std::size_t value_bytes = 0;
  // Where the first child would start. It equals `end` when nothing follows the value.
  std::size_t children_begin = 0;
};

// The node at `at`, which must lie within [at, limit) with all its parts; nothing otherwise.
std::optional<Node> ParseNode(std::span<const std::uint8_t> block, std::size_t at,
                              std::size_t limit) {
  // Must come before the reads below, which check no bounds themselves.
  if (at + kNodeHeaderBytes > limit) return std::nullopt;
  Node node;
  node.begin = at;
  const std::size_t length = Read16(block, at);
  // The lower bound also guarantees that FindChild moves forward: a node of length 0 would
  // otherwise be parsed again for ever.
  if (length < kNodeHeaderBytes || at + length > limit) return std::nullopt;
  node.end = at + length;
  const std::uint16_t value_length = Read16(block, at + 2);
  node.type = Read16(block, at + 4);
  if (node.type != kBinaryNode && node.type != kTextNode) return std::nullopt;

  node.key_begin = at + kNodeHeaderBytes;
  std::size_t unit = node.key_begin;
  // The key has no stored length, so it is walked unit by unit to its NUL, which must lie inside
  // the node. For a root at offset 0, the 15 units of VS_VERSION_INFO fill bytes 6 to 35 and the
  // NUL sits at 36.
  while (true) {
    if (unit + 2 > node.end) return std::nullopt;
    if (Read16(block, unit) == 0) break;
    unit += 2;
  }
  node.key_units = (unit - node.key_begin) / 2;

  // The value starts at the next multiple of four behind the NUL. For the root above that is
  // Align4(38) = 40; its 52 value bytes then end at 92, where the children begin.
  node.value_begin = Align4(unit + 2);
  // Text values count 16-bit units, binary ones bytes. Some writers count bytes for texts too,
  // so a text is cut at its node's end rather than refused.
  node.value_bytes = node.type == kTextNode ? std::size_t{value_length} * 2 : value_length;
  if (node.value_bytes == 0) {
    // A node without a value may end right behind its key, before the padding, so the aligned
    // offset is pulled back to the end.
    node.value_begin = std::min(node.value_begin, node.end);
  } else if (node.value_begin + node.value_bytes > node.end) {
    // A binary value that runs over is refused, and so is a text with no room for even a first
    // byte.
    if (node.type != kTextNode || node.value_begin >= node.end) return std::nullopt;
    // Four units with a length counted as 8 ask for 16 bytes and are cut to the 8 present.
    // Clearing the lowest bit keeps whole units only.
    node.value_bytes = (node.end - node.value_begin) & ~std::size_t{1};
  }
  node.children_begin = std::min(Align4(node.value_begin + node.value_bytes), node.end);
  return node;
}

char16_t KeyUnit(std::span<const std::uint8_t> block, const Node& node, std::size_t i) {
  return static_cast<char16_t>(Read16(block, node.key_begin + 2 * i));
}

// Exact comparison, used for the root's key; the keys of a query path go through KeyMatches, which
// ignores case.
bool KeyIs(std::span<const std::uint8_t> block, const Node& node, std::u16string_view key) {
  if (node.key_units != key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (KeyUnit(block, node, i) != key[i]) return false;
  return true;
}

char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? c - u'A' + u'a' : c;
}

// Keys of a path are ASCII ("StringFileInfo", "040704b0", "FileVersion"), compared as Windows
// does, without regard to case.
bool KeyMatches(std::span<const std::uint8_t> block, const Node& node, std::string_view key) {
  if (node.key_units != key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended into a unit
    // such as 0xFFE9.
    const auto wanted = static_cast<char16_t>(static_cast<unsigned char>(key[i]));
    if (FoldAscii(KeyUnit(block, node, i)) != FoldAscii(wanted)) return false;
  }
  return true;
}

// Walks the direct children only; VerQueryValueA calls it once for each path component. A
// malformed child ends the search, since its length can't be trusted to find the next sibling.
std::optional<Node> FindChild(std::span<const std::uint8_t> block, const Node& parent,
                              std::string_view key) {
  std::size_t at = parent.children_begin;
  while (at < parent.end) {
    const std::optional<Node> child = ParseNode(block, at, parent.end);
    if (!child) return std::nullopt;
    if (KeyMatches(block, *child, key)) return child;
    // Padding between siblings isn't part of a node's length, so it is stepped over here. Behind
    // the last child this may pass the parent's end, which simply ends the loop.
    at = Align4(child->end);
  }
  return std::nullopt;
}

// The root node of a block whose first bytes are in `bytes`, when it is well formed.
std::optional<Node> ParseRoot(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kNodeHeaderBytes) return std::nullopt;
  const std::optional<Node> root = ParseNode(bytes, 0, bytes.size());
  // The root may be shorter than the bytes given; ParseNode only demands that it fits.
  if (!root || root->type != kBinaryNode || !KeyIs(bytes, *root, kRootKey)) return std::nullopt;
  // A root without a fixed-info value is accepted, and its named texts can still be queried. A
  // value that is present must have the right size and signature.
  if (root->value_bytes != 0 && (root->value_bytes != kFixedInfoBytes ||
                                 Read32(bytes, root->value_begin) != kFixedInfoSignature))
    return std::nullopt;
  return root;
}

// Room behind the block for the narrow copies of its texts. A text of n units at block offset
// o gets the bytes from 3o/2 on: n UTF-16 units never take more than 3n bytes of UTF-8, and no
// two texts overlap in the block, so neither do their copies.
std::size_t SpareBytes(std::size_t block_bytes) {
  return block_bytes * 3 / 2 + 8;
}

// This is the size callers are told, larger than the block itself. A block of 101 bytes gives 104
// aligned plus 151 + 8 spare, 263 in all.
std::size_t BufferBytes(std::size_t block_bytes) {
  return Align4(block_bytes) + SpareBytes(block_bytes);
}

// The block, then its spare room cleared, into a buffer of BufferBytes(block.size()) bytes.
void FillVersionInfoBuffer(const std::vector<std::uint8_t>& block, std::uint8_t* out) {
  // VerQueryValueA later takes the block's size from the first two bytes of this copy, so the
  // block has to stand at the very start of the buffer.
  std::memcpy(out, block.data(), block.size());
  std::memset(out + block.size(), 0, BufferBytes(block.size()) - block.size());
}

// ---- Finding the block in a file ----

constexpr std::size_t kReadChunkBytes = 256 * 1024;

// The first well-formed block in the file that follows the signature.
std::optional<std::vector<std::uint8_t>> ReadBlockFromFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> window;  // bytes of the file not yet ruled out
  bool at_end = false;
  // Grows the window until it holds `wanted` bytes or the file ends, and tells which. It may move
  // the window's storage, so iterators, pointers and spans taken before a call are invalid after
  // it.
  auto fill = [&](std::size_t wanted) {
    while (window.size() < wanted && !at_end) {
      const std::size_t old_size = window.size();
      window.resize(old_size + kReadChunkBytes);
      in.read(reinterpret_cast<char*>(window.data() + old_size), kReadChunkBytes);
      // The last chunk is usually short; trimming to the count really read keeps the zeros of the
      // resize out of the search.
      window.resize(old_size + static_cast<std::size_t>(in.gcount()));
      if (!in) at_end = true;
    }
    return window.size() >= wanted;
  };

  std::size_t scan_from = 0;
  while (true) {
    // The result is ignored on purpose: a file's last, shorter piece must be searched too.
    fill(scan_from + kReadChunkBytes);
    const auto hit =
        std::search(window.begin() + static_cast<std::ptrdiff_t>(scan_from), window.end(),
                    kVersionBlockSignature.begin(), kVersionBlockSignature.end());
    if (hit == window.end()) {
      if (at_end) return std::nullopt;
      // Keep the tail that could still start a signature.
      const std::size_t keep = std::min(window.size(), kVersionBlockSignature.size() - 1);
      window.erase(window.begin(), window.end() - static_cast<std::ptrdiff_t>(keep));
      scan_from = 0;
      continue;
    }
    // Turned into an offset because the calls of `fill` below may reallocate the window and
    // invalidate `hit`.
    const auto hit_at = static_cast<std::size_t>(hit - window.begin());
    const std::size_t block_at = hit_at + kVersionBlockSignature.size();
    if (fill(block_at + 2)) {
      // The block's own first field is its length, so two bytes are enough to know how much more
      // to read.
      const std::size_t length = Read16(window, block_at);
      if (fill(block_at + length)) {
        const std::span<const std::uint8_t> block(window.data() + block_at, length);
        // The signature bytes may occur in a file by chance, so only a well-formed root counts.
        // The block is copied out, as the window dies with this function.
        if (ParseRoot(block)) return std::vector<std::uint8_t>(block.begin(), block.end());
      }
    }
    // Not a block after all: go on behind this signature.
    window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(hit_at + 1));
    scan_from = 0;
  }
}

// ---- Text conversions ----

std::u16string Utf8ToUtf16(std::string_view text) {
  // Malformed input never fails the conversion: it becomes U+FFFD and decoding goes on.
  std::u16string out;
  std::size_t i = 0;
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  while (i < text.size()) {
    const unsigned char lead = byte(i);
    char32_t code = 0xFFFD;
    std::size_t extra = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0F;
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      code = lead & 0x07;
      extra = 3;
    }
    bool valid = lead < 0x80 || extra > 0;
    // Each continuation byte adds six bits. F0 9F 98 80 starts with 0 and grows through 0x1F and
    // 0x7D8 to 0x1F600.
    for (std::size_t k = 1; valid && k <= extra; ++k) {
      if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80)
        valid = false;
      else
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (!valid) {
      code = 0xFFFD;
      // Only the lead byte is consumed, so a character behind a broken sequence survives: C3 41
      // gives U+FFFD and then "A".
      extra = 0;
    }
    i += 1 + extra;
    if (code >= 0x10000) {
      // Code points beyond 16 bits need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
      // splits into D83D and DE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

// Takes one to four bytes by the size of the code: U+20AC becomes E2 82 AC. One UTF-16 unit thus
// gives at most three bytes, which the spare room relies on.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The text value of `node`, up to its first NUL.
std::string TextValue(std::span<const std::uint8_t> block, const Node& node) {
  std::string out;
  const std::size_t units = node.value_bytes / 2;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t code = Read16(block, node.value_begin + 2 * i);
    if (code == 0) break;
    // A high surrogate is joined only with a low one inside the value. D83D DE00 gives 0x1F600,
    // four bytes for two units; a surrogate left alone becomes U+FFFD, three bytes for one unit.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < units) {
      const char32_t low = Read16(block, node.value_begin + 2 * (i + 1));
      if (low >= 0xDC00 && low < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else {
        code = 0xFFFD;
      }
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    AppendUtf8(out, code);
  }
  return out;
}

// ---- Writing a block ----

struct BuildNode {
  std::u16string key;
  std::uint16_t type = kBinaryNode;
  std::uint16_t value_length = 0;  // units for texts, bytes for binary values
  std::vector<std::uint8_t> value;
  std::vector<BuildNode> children;
};

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}

// Aligns to the start of `out`, so a block has to be written into an empty vector for its offsets
// to agree with ParseNode.
void Pad4(std::vector<std::uint8_t>& out) {
  out.resize(Align4(out.size()), 0);
}

// Writes a node and, recursively, its children, in the layout ParseNode reads. The length is known
// only once the children are out, so its two bytes are reserved first and filled in last.
void WriteNode(std::vector<std::uint8_t>& out, const BuildNode& node) {
  const std::size_t begin = out.size();
  Put16(out, 0);  // length, filled in below
  Put16(out, node.value_length);
  Put16(out, node.type);
  for (char16_t c : node.key) Put16(out, c);
  Put16(out, 0);
  Pad4(out);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const BuildNode& child : node.children) {
    // Padding goes before each child rather than after it, so it counts in the parent's length but
    // not in that of the sibling before, as FindChild expects.
    Pad4(out);
    WriteNode(out, child);
  }
  const std::size_t length = out.size() - begin;
  // Patched by index, not through a pointer, because the vector may have moved while it grew.
  out[begin] = static_cast<std::uint8_t>(length & 0xFF);
  out[begin + 1] = static_cast<std::uint8_t>(length >> 8);
}

BuildNode TextNode(const VersionString& s) {
  BuildNode node;
  node.key = Utf8ToUtf16(s.key);
  node.type = kTextNode;
  std::u16string value = Utf8ToUtf16(s.value);
  // The NUL is part of the stored value and of its count: "1.0" gives a length of 4 units and 8
  // bytes.
  value.push_back(u'\0');
  node.value_length = static_cast<std::uint16_t>(value.size());
  for (char16_t c : value) Put16(node.value, c);
  return node;
}

// Names a string table by language and code page, eight digits from the highest: 0x0409 and 0x04B0
// give "040904B0". A query may write the letters in either case, since KeyMatches folds them.
std::u16string HexKey(std::uint16_t language, std::uint16_t code_page) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  const std::uint32_t both = (std::uint32_t{language} << 16) | code_page;
  std::u16string key;
  for (int shift = 28; shift >= 0; shift -= 4) key.push_back(kDigits[(both >> shift) & 0xF]);
  return key;
}

// ---- Search directories ----

std::optional<std::vector<fs::path>> installed_directories;

// An empty path means the link couldn't be read; VersionSearchDirectories then leaves this place
// out.
fs::path ProgramDirectory() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : program.parent_path();
}

bool EndsWithExe(std::string_view name) {
  constexpr std::string_view kSuffix = ".exe";
  // The name must be longer than the suffix: ".exe" alone would leave an empty name once stripped.
  if (name.size() <= kSuffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - kSuffix.size());
  return std::equal(tail.begin(), tail.end(), kSuffix.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

bool IsFile(const fs::path& path) {
  std::error_code error;
  // The overload with an error code gives false for a missing or unreachable path instead of
  // throwing, so the search can simply go on.
  return fs::is_regular_file(path, error);
}

}  // namespace

// Gives the size of the buffer GetFileVersionInfoA needs, spare room included, or 0 when no file
// or no block is found.
std::uint32_t GetFileVersionInfoSizeA(const char* file_name, std::uint32_t* handle) {
  if (handle) *handle = 0;
  const std::optional<fs::path> path = FindVersionFile(file_name);
  if (!path) return 0;
  const std::optional<std::vector<std::uint8_t>> block = ReadBlockFromFile(*path);
  if (!block) return 0;
  return static_cast<std::uint32_t>(BufferBytes(block->size()));
}

bool GetFileVersionInfoA(const char* file_name, std::uint32_t, std::uint32_t size, void* data) {
  if (!data) return false;
  const std::optional<fs::path> path = FindVersionFile(file_name);
  if (!path) return false;
  const std::optional<std::vector<std::uint8_t>> block = ReadBlockFromFile(*path);
  // The file is searched afresh on each call and may have changed since its size was asked, so the
  // caller's buffer is measured against the block found now.
  if (!block || size < BufferBytes(block->size())) return false;
  FillVersionInfoBuffer(*block, static_cast<std::uint8_t*>(data));
  return true;
}

std::optional<std::vector<std::uint8_t>> ReadFileVersionInfo(const char* file_name) {
  const std::optional<fs::path> path = FindVersionFile(file_name);
  if (!path) return std::nullopt;
  const std::optional<std::vector<std::uint8_t>> block = ReadBlockFromFile(*path);
  if (!block) return std::nullopt;
  std::vector<std::uint8_t> buffer(BufferBytes(block->size()));
  FillVersionInfoBuffer(*block, buffer.data());
  return buffer;
}

// Follows a backslash-separated path from the root, as in \StringFileInfo\040904B0\FileVersion. A
// binary value is returned in place; a text is converted to UTF-8 in the spare room behind the
// block. The buffer must therefore be writable, have its full BufferBytes size, and outlive the
// pointers handed out.
bool VerQueryValueA(void* block, const char* sub_block, void** value, std::uint32_t* value_len) {
  if (!block || !sub_block || !value) return false;
  auto* bytes = static_cast<std::uint8_t*>(block);
  const std::size_t block_bytes = Read16(std::span<const std::uint8_t>(bytes, 2), 0);
  const std::span<const std::uint8_t> view(bytes, block_bytes);
  std::optional<Node> node = ParseRoot(view);
  if (!node) return false;

  std::string_view path(sub_block);
  while (!path.empty()) {
    // Leading, doubled and trailing backslashes are skipped, so "\" alone stays at the root and
    // yields the fixed info.
    const std::size_t skip = path.find_first_not_of('\\');
    if (skip == std::string_view::npos) break;
    path.remove_prefix(skip);
    const std::size_t stop = std::min(path.find('\\'), path.size());
    node = FindChild(view, *node, path.substr(0, stop));
    if (!node) return false;
    path.remove_prefix(stop);
  }

  // Nodes that only hold children, such as StringFileInfo, have no value to hand out.
  if (node->value_bytes == 0) return false;
  if (node->type == kBinaryNode) {
    *value = bytes + node->value_begin;
    if (value_len) *value_len = static_cast<std::uint32_t>(node->value_bytes);
    return true;
  }
  const std::string text = TextValue(view, *node);
  const std::size_t spare_begin = Align4(block_bytes);
  // The place depends only on the value's offset, so asking again rewrites the same bytes and
  // leaves earlier results valid. In a block of 600 bytes, a text at 200 goes to 600 + 300 = 900.
  const std::size_t copy_at = spare_begin + node->value_begin * 3 / 2;
  if (copy_at + text.size() + 1 > spare_begin + SpareBytes(block_bytes)) return false;
  std::memcpy(bytes + copy_at, text.c_str(), text.size() + 1);
  *value = bytes + copy_at;
  // Counts bytes including the NUL, whereas a binary value's length is just its bytes.
  if (value_len) *value_len = static_cast<std::uint32_t>(text.size() + 1);
  return true;
}

std::vector<std::uint8_t> BuildVersionBlock(const VersionBlockContents& contents) {
  BuildNode root;
  root.key = std::u16string(kRootKey);
  root.type = kBinaryNode;
  const auto& fv = contents.file_version;
  const auto& pv = contents.product_version;
  Put32(root.value, kFixedInfoSignature);
  Put32(root.value, kFixedInfoStructVersion);
  Put32(root.value, (std::uint32_t{fv[0]} << 16) | fv[1]);
  Put32(root.value, (std::uint32_t{fv[2]} << 16) | fv[3]);
  Put32(root.value, (std::uint32_t{pv[0]} << 16) | pv[1]);
  Put32(root.value, (std::uint32_t{pv[2]} << 16) | pv[3]);
  Put32(root.value, kFixedInfoFlagsMask);
  Put32(root.value, 0);  // flags
  Put32(root.value, 0);  // operating system: none of the Windows ones
  Put32(root.value, kFileTypeApplication);
  Put32(root.value, 0);  // subtype
  Put32(root.value, 0);  // date, high
  Put32(root.value, 0);  // date, low
  root.value_length = static_cast<std::uint16_t>(root.value.size());

  BuildNode table;
  table.key = HexKey(contents.language, contents.code_page);
  table.type = kTextNode;
  for (const VersionString& s : contents.strings) table.children.push_back(TextNode(s));
  BuildNode string_info;
  string_info.key = u"StringFileInfo";
  string_info.type = kTextNode;
  string_info.children.push_back(std::move(table));

  BuildNode translation;
  translation.key = u"Translation";
  translation.type = kBinaryNode;
  // Language first, then code page: the same pair that names the string table, so a reader can
  // build the table's key from this value.
  Put16(translation.value, contents.language);
  Put16(translation.value, contents.code_page);
  translation.value_length = static_cast<std::uint16_t>(translation.value.size());
  BuildNode var_info;
  var_info.key = u"VarFileInfo";
  var_info.type = kTextNode;
  var_info.children.push_back(std::move(translation));

  root.children.push_back(std::move(string_info));
  root.children.push_back(std::move(var_info));

  std::vector<std::uint8_t> out;
  WriteNode(out, root);
  return out;
}

// Puts the signature directly in front of the block, where ReadBlockFromFile looks for it.
std::vector<std::uint8_t> EmbeddableVersionBlock(const std::vector<std::uint8_t>& block) {
  // Sized once and filled: no growth of a vector that already holds the signature.
  std::vector<std::uint8_t> out(kVersionBlockSignature.size() + block.size());
  const auto behind_signature =
      std::copy(kVersionBlockSignature.begin(), kVersionBlockSignature.end(), out.begin());
  std::copy(block.begin(), block.end(), behind_signature);
  return out;
}

std::vector<fs::path> VersionSearchDirectories() {
  // An installed list replaces the defaults entirely; even an empty one counts, and then nothing
  // is searched.
  if (installed_directories) return *installed_directories;
  std::vector<fs::path> directories;
  if (fs::path program = ProgramDirectory(); !program.empty()) directories.push_back(program);
  std::error_code error;
  if (fs::path here = fs::current_path(error); !error) directories.push_back(here);
  if (const char* path_variable = std::getenv("PATH")) {
    std::string_view rest(path_variable);
    while (!rest.empty()) {
      const std::size_t stop = std::min(rest.find(':'), rest.size());
      // An empty entry names the working directory, which is searched already.
      if (stop > 0) directories.emplace_back(rest.substr(0, stop));
      // Drops the entry and its colon; the last entry has no colon, hence the limit.
      rest.remove_prefix(std::min(stop + 1, rest.size()));
    }
  }
  return directories;
}

std::optional<fs::path> FindVersionFile(const char* file_name) {
  if (!file_name || !*file_name) return std::nullopt;
  const std::string name(file_name);
  std::vector<std::string> names{name};
  // "tool.exe" is also tried as "tool", so a name written the Windows way finds a program without
  // the suffix.
  if (EndsWithExe(name)) names.push_back(name.substr(0, name.size() - 4));

  // A name with a directory part is taken as it stands and never looked up in the search
  // directories.
  if (fs::path(name).has_parent_path()) {
    for (const std::string& candidate : names)
      if (IsFile(candidate)) return fs::path(candidate);
    return std::nullopt;
  }
  // The directory order outranks the spelling: both names are tried in one directory before the
  // next.
  for (const fs::path& directory : VersionSearchDirectories())
    for (const std::string& candidate : names)
      if (IsFile(directory / candidate)) return directory / candidate;
  return std::nullopt;
}

ScopedVersionSearchDirectories::ScopedVersionSearchDirectories(
    std::vector<std::filesystem::path> directories)
    : previous_(installed_directories) {
  // The list is process-wide and unlocked, so it must not change while another thread searches.
  installed_directories = std::move(directories);
}

ScopedVersionSearchDirectories::~ScopedVersionSearchDirectories() {
  // Restores what was there before, including "none installed", so nested scopes work when they
  // end in reverse order.
  installed_directories = previous_;
}

}  // namespace win
