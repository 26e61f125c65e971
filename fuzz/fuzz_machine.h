// The emulated PC a fuzz target runs on: a headless machine with the archive code's buffers
// taken from its heap, and a temporary host directory where each input becomes an archive
// file.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>

#include "archive/installer_buffers.h"
#include "pc/headless_presenter.h"
#include "pc/machine.h"

// Boots the machine once and answers the host path of the archive file in a fresh temporary
// directory; `presenter` is left pointing at the machine's presenter.
inline std::string boot_fuzz_machine(const char* archive_name, pc::HeadlessPresenter*& presenter) {
    auto p = std::make_unique<pc::HeadlessPresenter>();
    presenter = p.get();
    pc::MachineOptions options;
    options.presenter = std::move(p);
    pc::install_machine(std::make_unique<pc::Machine>(std::move(options)));
    if (!allocate_archive_buffers()) std::abort();
    char pattern[] = "/tmp/kivfuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    return std::string(pattern) + "/" + archive_name;
}
