// What unfinished work keeps on disk under a name: temporary files where the file system
// cannot make them unnamed, and temporary folders. A program that ends without unwinding
// (the desktop's exit path ends with std::_Exit, so no destructor runs) calls
// `remove_leftovers` first, and nothing of an unfinished save or install outlives it.
// PendingFile and TempFolder register what they make; nothing else needs the other calls.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

namespace orvane::platform {

// Removes every registered temporary file and folder, and from then on refuses to make new
// ones (ECANCELED), so work still running on other threads leaves nothing new behind.
void remove_leftovers() noexcept;

// Runs `create` (answering 0 or an errno) so that no removal runs meanwhile, and registers
// the entry it made: the file `name` in the folder `dir_fd` (borrowed: the owner forgets the
// entry before it closes the folder). ECANCELED without running it once the removal has run.
int add_temp_file(int dir_fd, const std::string& name, const std::function<int()>& create);
void forget_temp_file(int dir_fd, const std::string& name) noexcept;

// The same for a folder, removed with everything in it; `create` answers its path in `made`.
int add_temp_folder(const std::function<int(std::filesystem::path& made)>& create);
// The owner's removal: the whole folder goes and is forgotten with no exit-path removal
// beside it, so the program never ends half-way through either.
void remove_temp_folder(const std::filesystem::path& path) noexcept;

}  // namespace orvane::platform
