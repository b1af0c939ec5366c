/*
 * Simulates the modem control device: a set number of modems, of which each open file may hold
 * one. Allocation records the owning OpenFile in allocated_. The timeslot request, the per-modem
 * record requests and closing() all look modems up there, and closing releases every modem the
 * file held. Record requests act only on allocated modems and store what they were told in the
 * Modem entry, for tests to read back through allocated().
 */
#include "board/sim/modem_engine.h"

#include "board/sim/board.h"
#include "platform/paths.h"

#include <unistd.h>

#include <filesystem>

namespace Board::Sim {

ModemEngine::ModemEngine()
    : Device("/dev/mctl", {
          {MDM_ENUM, "MDM_ENUM", Argument::Value, "previous:i32"},
          {MDM_ALLOCATE, "MDM_ALLOCATE", Argument::Value, "value"},
          {MDM_GET_TIMESLOT, "MDM_GET_TIMESLOT", Argument::Value, "value"},
          {MDM_SET_DDM, "MDM_SET_DDM", Argument::Record, "modem:i32 bits:i32"},
          {MDM_RESET_DMP, "MDM_RESET_DMP", Argument::Record, "modem:i32 value:i32"},
          {MDM_SET_DMP, "MDM_SET_DMP", Argument::Record, "modem:i32 offset:i32 value:i32"},
          {MDM_ANSWER, "MDM_ANSWER", Argument::Record, "modem:i32 value:i32"},
          {MDM_ORIGINATE, "MDM_ORIGINATE", Argument::Record, "modem:i32 value:i32"},
          {MDM_FAX_ORIGINATE, "MDM_FAX_ORIGINATE", Argument::Record, "modem:i32 value:i32"},
      })
{
}

void ModemEngine::reset()
{
    // Restores the default count of 4 and frees every modem together with its settings.
    modems_ = defaultModems;
    allocated_.clear();
}

void ModemEngine::closing(OpenFile& file)
{
    for (auto it = allocated_.begin(); it != allocated_.end();)
        it = it->second.file == &file ? allocated_.erase(it) : std::next(it);
}

const ModemEngine::Modem* ModemEngine::allocated(int id)
{
    reap();
    auto found = allocated_.find(id);
    return found == allocated_.end() ? nullptr : &found->second;
}

ModemEngine::Modem* ModemEngine::modemOf(const OpenFile& file)
{
    for (auto& [id, modem] : allocated_)
        if (modem.file == &file)
            return &modem;
    return nullptr;
}

void ModemEngine::makeLine(int id)
{
    // An empty root means the system's own root, where no line is created.
    if (Platform::root().empty())
        return;
    std::string path = Platform::path(line(id));
    std::error_code error;
    // Failures are collected in the error_code, so a line that cannot be made still leaves the
    // allocation in place.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // symlink_status treats an existing link, even a dangling one, as present, so it is never
    // replaced.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        std::filesystem::create_symlink("/dev/null", path, error);
}

int ModemEngine::allocate(OpenFile& file)
{
    reap();
    // One modem per open; a second MDM_ALLOCATE on the same open fails.
    if (modemOf(file))
        return -EBUSY;
    // Takes the lowest free id: with modems 0 and 2 held, the next allocation gets 1.
    for (int id = 0; id < modems_; ++id) {
        if (allocated_.count(id))
            continue;
        // operator[] creates a default Modem, with ddm -1, no parameters and an empty call.
        allocated_[id].file = &file;
        makeLine(id);
        return id;
    }
    return -EBUSY;
}

int ModemEngine::serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value)
{
    switch (request.number) {
    case MDM_ENUM: {
        // The previous id arrives as the integer the caller passed: -1 first.
        long previous = static_cast<long>(static_cast<int>(value));
        long next = previous < 0 ? 0 : previous + 1;
        // With 4 modems: -1 gives 0, 2 gives 3, and 3 gives ENODEV.
        return next < modems_ ? int(next) : -ENODEV;
    }
    case MDM_ALLOCATE:
        return allocate(file);
    case MDM_GET_TIMESLOT: {
        const Modem* modem = modemOf(file);
        if (!modem)
            return -EINVAL;
        // Modem does not store its id, so the id is found by matching the entry's address; modem 2
        // answers 1538.
        for (const auto& [id, held] : allocated_)
            if (&held == modem)
                return FirstTimeslot + id;
        return -EINVAL;
    }
    default:
        break;
    }
    // The records name their modem.
    int32_t id;
    // Every record here begins with the modem id, read before the record's type is known.
    std::memcpy(&id, record, sizeof id);
    auto found = allocated_.find(id);
    if (found == allocated_.end())
        return -EINVAL;
    Modem& modem = found->second;
    switch (request.number) {
    case MDM_SET_DDM:
        modem.ddm = static_cast<const mdm_request*>(record)->value;
        return 0;
    case MDM_RESET_DMP:
        modem.dmp.clear();
        return 0;
    case MDM_SET_DMP: {
        const auto* param = static_cast<const mdm_param_request*>(record);
        // Offsets run 0..255; values are kept per offset until MDM_RESET_DMP.
        if (param->offset < 0 || param->offset >= Parameters)
            return -EINVAL;
        modem.dmp[param->offset] = param->value;
        return 0;
    }
    case MDM_ANSWER:
        modem.call = "answer";
        return 0;
    case MDM_ORIGINATE:
        modem.call = "originate";
        return 0;
    case MDM_FAX_ORIGINATE:
        modem.call = "fax originate";
        return 0;
    default:
        return -ENOTTY;
    }
}

ModemEngine& modemEngine()
{
    static ModemEngine& engine = board().fit(std::make_unique<ModemEngine>());
    return engine;
}

} // namespace Board::Sim
