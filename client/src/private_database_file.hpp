#pragma once

#include <string>

namespace larkspire::client {

// Makes the database file at the path readable by its owner only before SQLite opens it: a
// missing file is created 0600, an existing one loses its group and other permissions. SQLite
// gives the journals it creates the database file's mode. Paths that SQLite does not read as a
// file name (URIs, ":memory:", the empty temporary name) and every failure are left to SQLite.
// Nothing to do on Windows, where the per-user folders are the user's own.
void make_database_file_private(const std::string& path);

}  // namespace larkspire::client
