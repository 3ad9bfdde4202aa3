// The catalogue's three tables as the viewer reads them, the one schema every made catalogue uses.
#pragma once

namespace support {

// Plain column types and no extra indexes: made catalogues look like the ones the viewer meets
// in the wild, where it cannot count on anything beyond the three tables. Statements end in
// semicolons, so rows can follow in the same text.
inline constexpr char kSchema[]
    = "create table authors(uid integer primary key, name text);"
      "create table tilesets(uid integer primary key, author_uid integer, tilesetname text,"
      " filename text, checksum text, masksum text);"
      "create table screens(tileset_uid integer, screen_name text, path text);";

} // namespace support
