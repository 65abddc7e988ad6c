#pragma once
// Modules shipped beside the program (libkestrum-*.so), opened on first use so that
// runs which do not need a module never load its libraries. Each module is described
// by a table: a struct of function pointers with
//   static constexpr const char* kFile;      the module's file name
//   static constexpr auto kEntryPoints;      a tuple of EntryPoint{exported name, &Table::slot}
// and is loaded by LoadModule<Table>(), which fills every slot or gives no table.
// BindEntryPoints fills such a table from any library already opened (the system's
// sound libraries have tables too).

#include <optional>
#include <tuple>
#include <type_traits>

#include <dlfcn.h>

namespace kestrum::sys {

// One entry point of a module: the name the module exports and the table's slot for it.
template <class Table, class Function>
struct EntryPoint {
  const char* name;
  Function Table::*slot;
};
// Spelled out for compilers that deduce no template arguments for aggregates (clang
// before 17, which builds the fuzz targets).
template <class Table, class Function>
EntryPoint(const char*, Function Table::*) -> EntryPoint<Table, Function>;

// The module file beside the running program, opened at most once per process; a
// module that cannot be opened stays missing (nullptr).
void* OpenProgramModule(const char* module_file);

// The table filled from an opened library: every entry point found, or none.
template <class Table>
std::optional<Table> BindEntryPoints(void* handle) {
  if (handle == nullptr) return std::nullopt;
  Table table{};
  const auto bind = [&](const auto& entry) {
    auto& slot = table.*entry.slot;
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, entry.name));
    return slot != nullptr;
  };
  const bool bound = std::apply([&](const auto&... entry) { return (bind(entry) && ...); }, Table::kEntryPoints);
  if (!bound) return std::nullopt;
  return table;
}

// The module's table, loaded on the first call; nullptr when the module or one of its
// entry points is missing.
template <class Table>
const Table* LoadModule() {
  static const std::optional<Table> table = BindEntryPoints<Table>(OpenProgramModule(Table::kFile));
  return table ? &*table : nullptr;
}

}  // namespace kestrum::sys
