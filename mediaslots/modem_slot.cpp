/*
 * Starts and watches the PPP daemon child of a dial-in modem slot, and relays records between the
 * dial-in server and the controller. pppd_exec builds the command line with pppdArguments, which
 * checks the program, the options folder and each option against PppdOptions and the settings. It
 * then forks the child through spawn and has on_terminate called at its exit. IBeforeDestroy sends
 * SIGHUP and arms the kill timer, and the slot is released either by the child's exit (childEnded)
 * or by the timer's expiry (on_terminate_timeout). IActivate sends ACCEPT and IP records through
 * the factory, and OnAuth turns the server's records into ModemProceeding messages for the
 * controller.
 */
#include "mediaslots/modem_slot.h"

#include "framework/child_start.h"
#include "mediaslots/modem_factory.h"
#include "mediaslots/pppd_options.h"
#include "messages/base.h"
#include "platform/paths.h"

#include <arpa/inet.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// Where the options files named in `execargs` must lie.
const char* const optionsFolder = "/usr/local/etc/ppp/";

// The last word of every pppd command line. A pppd that detaches forks away
// from the gateway: its exit would be reported while the daemon ran on as
// root with the modem's line, out of reach of destroy and of the gateway's
// end. Given last, it overrides a detach option of any options file.
const char* const foreground = "nodetach";

// The real path of a directory given as a system path, under the path root,
// with a trailing slash; empty when it does not resolve.
std::string resolvedDirectory(const std::string& systemPath)
{
    char buffer[PATH_MAX];
    if (!::realpath(Platform::path(systemPath).c_str(), buffer))
        return std::string();
    std::string directory = buffer;
    // realpath gives no trailing slash except for "/". The added slash makes directories compare
    // whole, so "/usr/local/sbin" becomes "/usr/local/sbin/" and never equals "/usr/local/sbinx/".
    if (directory.back() != '/')
        directory += '/';
    return directory;
}

// Whether the program lies in one of the directories. Its directory is
// resolved (no "..", no link leads out); the program itself may be a link,
// as the directory's owner chose to put it there.
bool inAllowedDirectory(const std::string& program, const std::vector<std::string>& directories)
{
    // For "/usr/local/sbin/pppd" the name is "pppd" and the directory is "/usr/local/sbin". A path
    // without a slash, or one ending in a slash, is refused; "/pppd" is checked against "/".
    size_t slash = program.rfind('/');
    if (slash == std::string::npos || slash + 1 == program.size())
        return false;
    std::string name = program.substr(slash + 1);
    if (name == "." || name == "..")
        return false;
    std::string directory = resolvedDirectory(slash == 0 ? "/" : program.substr(0, slash));
    if (directory.empty())
        return false;
    // Each allowed directory is resolved at every check and compared whole. A setting that does
    // not resolve never matches, and a subdirectory of an allowed directory is not allowed.
    for (const std::string& allowed : directories)
        if (!allowed.empty() && resolvedDirectory(allowed) == directory)
            return true;
    return false;
}

uint32_t address(const std::string& text)
{
    // inet_addr gives the address in network order, and all ones for a text that is not an
    // address.
    return ::inet_addr(text.c_str());
}

} // namespace

ModemSlot::ModemSlot(const TERM::ModemParams& params) : params_(params)
{
    waiter_.Bind(this, &ModemSlot::on_terminate);
}

ModemSlot::~ModemSlot()
{
    // Only a child not yet killed gets SIGKILL. The timer and the waiter are then cleared, so
    // neither calls back into the destroyed slot.
    if (childPid_ >= 0 && !killed_)
        pppd_kill();
    killTimer_.reset();
    waiter_.Detach();
}

ModemFactory& ModemSlot::GetSlotFactory() const
{
    // This relies on the slot having been made by ModemFactory; code that may run without a
    // factory checks Slot::GetSlotFactory() first.
    return static_cast<ModemFactory&>(*Slot::GetSlotFactory());
}

void ModemSlot::PutHeader(std::ostream& os) const
{
    Put(os);
    os << ": ";
}

std::string ModemSlot::programPath(const char* defaultProgram, int& error) const
{
    error = 0;
    const auto* execfile = params_.find_execfile();
    // Without `execfile` the default program runs unchecked.
    if (!execfile)
        return Platform::path(defaultProgram);
    ModemFactory::Settings defaults;
    // A slot without a factory checks against the default program directories.
    const ModemFactory::Settings& settings = Slot::GetSlotFactory() ? GetSlotFactory().settings() : defaults;
    if (!inAllowedDirectory(*execfile, settings.programDirectories)) {
        PutHeader(std::cerr);
        std::cerr << "execfile " << Slot::LogText(*execfile) << " is outside the program directories, not run."
                  << std::endl;
        error = EACCES;
        return std::string();
    }
    return Platform::path(*execfile);
}

std::string ModemSlot::optionsFile(const std::string& name) const
{
    char buffer[PATH_MAX];
    if (name.empty() || !::realpath(Platform::path(name).c_str(), buffer))
        return std::string();
    std::string folder = resolvedDirectory(optionsFolder);
    std::string file = buffer;
    // The file must start with the resolved folder and be longer than it.
    // "/usr/local/etc/ppp/ioptions" passes; the folder itself and anything under
    // "/usr/local/etc/ppp-x/" do not.
    if (folder.empty() || file.size() <= folder.size() || file.compare(0, folder.size(), folder) != 0)
        return std::string();
    return file;
}

std::vector<std::string> ModemSlot::pppdArguments(const char* line, const char* optionsFile, int& error) const
{
    const ModemFactory::Settings* settings = Slot::GetSlotFactory() ? &GetSlotFactory().settings() : nullptr;
    ModemFactory::Settings defaults;
    if (!settings)
        settings = &defaults;
    // A refused program ends the build with an empty list and the error from programPath.
    std::vector<std::string> arguments{programPath(defaultProgram, error)};
    if (error)
        return {};
    const auto* execargs = params_.find_execargs();
    if (!execargs) {
        // The default list is: program, "file", the options file, the line, optionally
        // "remotenumber" with the caller's number, and "nodetach".
        arguments.insert(arguments.end(), {"file", Platform::path(optionsFile), Platform::path(line)});
        if (!params_.get_cid().empty()) {
            arguments.push_back("remotenumber");
            arguments.push_back(params_.get_cid());
        }
        arguments.push_back(foreground);
        return arguments;
    }

    // `execargs` replaces the whole list: it may say what the default list
    // says, and otherwise only what the option list allows. A list cut short
    // could lose the line or an option the controller relies on.
    if (execargs->size() > maxExecargs) {
        PutHeader(std::cerr);
        std::cerr << "execargs holds " << execargs->size() << " words, the command line takes at most "
                  << maxExecargs << ", not run." << std::endl;
        error = E2BIG;
        return {};
    }
    std::vector<std::string> words(execargs->begin(), execargs->end());
    // Each refusal logs, sets EACCES and returns an empty list, so every caller writes `return
    // refuse(...)`.
    auto refuse = [&](const char* what, const std::string& word, const std::string& option) {
        // The controller's texts go through the masking value logger.
        auto text = [](const std::string& value) { return Slot::LogText(ASN1::IA5String(value)); };
        PutHeader(std::cerr);
        if (option.empty())
            std::cerr << "execargs " << what << " " << text(word) << " is not allowed, not run." << std::endl;
        else
            std::cerr << "execargs " << what << " " << text(word) << " of option " << text(option)
                      << " is not allowed, not run." << std::endl;
        error = EACCES;
        return std::vector<std::string>();
    };
    auto widened = [&](const std::string& word) {
        return std::find(settings->allowedOptions.begin(), settings->allowedOptions.end(), word) !=
               settings->allowedOptions.end();
    };
    for (size_t at = 0; at < words.size();) {
        const std::string& word = words[at++];
        unsigned values = 0;
        const PppdOptions::Option* option = PppdOptions::find(word);
        // A name allowed in the settings takes the count of values from the table or from
        // refusedValues, treating 0 or less as none. Clearing `option` skips the plain-value check
        // for it.
        if (widened(word)) {
            // Allowed by name in the settings: its values are the
            // administrator's business.
            int known = option ? int(option->values) : PppdOptions::refusedValues(word);
            values = known > 0 ? unsigned(known) : 0;
            option = nullptr;
        } else if (word == "file") {
            // "file" as the last word has no value and is refused.
            if (at == words.size())
                return refuse("value", "", word);
            std::string file = this->optionsFile(words[at]);
            if (file.empty())
                return refuse("value", words[at], word);
            arguments.insert(arguments.end(), {word, file});
            ++at;
            continue;
        } else if (word == line) {
            arguments.push_back(Platform::path(line));
            continue;
        } else if (word == "remotenumber") {
            // The caller's number as the default list gives it.
            if (at == words.size() || std::any_of(words[at].begin(), words[at].end(),
                                                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
                return refuse("value", at == words.size() ? "" : words[at], word);
            arguments.insert(arguments.end(), {word, words[at++]});
            continue;
        } else if (option) {
            values = option->values;
        } else if (!PppdOptions::addressPair(word) && !PppdOptions::speed(word)) {
            return refuse("option", word, "");
        }
        arguments.push_back(word);
        // The values follow their option in order. A list that ends early is refused, and values
        // of a table option must pass PppdOptions::plain.
        for (unsigned i = 0; i < values; ++i, ++at) {
            if (at == words.size())
                return refuse("value", "", word);
            if (option && !PppdOptions::plain(words[at], option->value))
                return refuse("value", words[at], word);
            arguments.push_back(words[at]);
        }
    }
    // Given last, this overrides any detach option given before it.
    arguments.push_back(foreground);
    return arguments;
}

pid_t ModemSlot::spawn(std::vector<std::string> arguments, unsigned delayMs, const char* banner)
{
    Child::Program program;
    program.arguments = std::move(arguments);
    program.delayMs = delayMs;
    program.banner = banner;
    return Child::start(program);
}

void ModemSlot::pppd_exec(const char* line, const char* optionsFile)
{
    // At most one child per slot; a second stream start does nothing.
    if (childPid_ >= 0)
        return;
    int error = 0;
    std::vector<std::string> arguments = pppdArguments(line, optionsFile, error);
    if (error) {
        // A refused command line is reported to the controller as an abort with EACCES or E2BIG.
        OnAbort(error);
        return;
    }
    pid_t pid = spawn(std::move(arguments));
    if (pid < 0) {
        // errno is saved before the log lines, which may change it.
        int forkError = errno;
        PutHeader(std::cerr);
        std::cerr << "vfork fail: " << std::strerror(forkError) << std::endl;
        OnAbort(forkError);
        return;
    }
    watchChild(pid, this, &ModemSlot::on_terminate);
    PutHeader(std::clog);
    // The value logger puts the text between double quotes itself.
    std::clog << "pppd executed" << " cid=" << Slot::LogText(params_.get_cid()) << " pid=" << pid << std::endl;
}

void ModemSlot::pppd_kill()
{
    // SIGKILL goes at most once per child. killed_ stays set until the exit report clears it in
    // childEnded.
    if (childPid_ < 0 || killed_)
        return;
    PutHeader(std::cerr);
    std::cerr << "pppd isn't terminated, killing ..." << std::endl;
    ::kill(childPid_, SIGKILL);
    killed_ = true;
    ::sched_yield();
}

bool ModemSlot::childEnded()
{
    // The child is forgotten first, so a later stream start may start a new one.
    childPid_ = -1;
    killed_ = false;
    if (!is_releasing())
        return false;
    // The kill timer is cancelled so it cannot release the slot a second time after unbind and
    // on_release.
    killTimer_.reset();
    unbind();
    on_release();
    return true;
}

void ModemSlot::on_terminate(int status)
{
    PutHeader(std::clog);
    std::clog << "pppd terminated with code " << status << std::endl;
    // An exit outside a destroy reaches the controller as an abort with the raw wait status.
    if (!childEnded())
        OnAbort(status);
}

void ModemSlot::on_terminate_timeout(Timer*)
{
    PutHeader(std::cerr);
    std::cerr << "pppd terminate timeout!" << std::endl;
    pppd_kill();
    if (is_releasing()) {
        // The exit report of the killed child is not waited for.
        waiter_.Detach();
        unbind();
        on_release();
    }
}

bool ModemSlot::IBeforeDestroy()
{
    if (childPid_ >= 0) {
        PutHeader(std::cerr);
        std::cerr << "sent HUP to pppd." << std::endl;
        ::kill(childPid_, SIGHUP);
        killTimer_.set(hangUpWait, &ModemSlot::on_terminate_timeout, this);
        // False delays the destroy until the child's exit or the timer's expiry releases the slot.
        return false;
    }
    unbind();
    return true;
}

bool ModemSlot::IActivate(const TERM::TermActivateParams& params)
{
    const TERM::ModemUserParameters* user = params.find_modem();
    if (!user) {
        PutHeader(std::cerr);
        std::cerr << "modem's activation requests parameter." << std::endl;
        return false;
    }
    ModemFactory& factory = GetSlotFactory();
    // The factory routes both records to the connection that owns session modem_id(). ACCEPT goes
    // first, then IP with the remote address, netmask, gateway and DNS in network order and the
    // MTU.
    factory.SendAuth(*this, ModemAuth::acceptRecord(modem_id()));
    factory.SendAuth(*this, ModemAuth::ipRecord(modem_id(), {address(user->get_remoteAddr()), address(user->get_netmask()),
                                                             address(user->get_gateway()), address(user->get_dns()),
                                                             user->get_mtu().getValue()}));
    return true;
}

template <class... Parts>
void ModemSlot::complain(const Parts&... parts)
{
    // Lines over the limit are dropped; a line that passes ends with what limit_.held() reports.
    if (!limit_.pass())
        return;
    PutHeader(std::cerr);
    (std::cerr << ... << parts) << limit_.held() << std::endl;
}

void ModemSlot::OnAuth(const ModemAuth::Record& record)
{
    switch (record.type()) {
    case ModemAuth::ATTR_AUTH_REQUEST:
        // Request and accounting records are used only at their exact sizes. ACCEPT and IP are
        // records this side sends, so receiving one is only logged.
        if (record.size() == ModemAuth::requestSize)
            OnAuthRequest(record);
        else
            complain("auth request, invalid size: ", record.size());
        return;
    case ModemAuth::ATTR_AUTH_ACCEPT:
        complain("auth accept, ignored.");
        return;
    case ModemAuth::ATTR_AUTH_IP:
        complain("auth ip, ignored.");
        return;
    case ModemAuth::ATTR_ACCOUNTING:
        if (record.size() == ModemAuth::accountingSize)
            OnAcctInformation(record);
        else
            complain("auth accounting, invalid size: ", record.size());
        return;
    default:
        // std::dec puts std::cerr back to decimal after the hexadecimal type.
        complain("unknown request from portslave: 0x", std::hex, record.type(), std::dec);
        return;
    }
}

void ModemSlot::OnAuthRequest(const ModemAuth::Record& record)
{
    TERM::MdmRequestUserAuth auth;
    // The user name lies at octet 12 and the password right after it, each nameField octets long.
    auth.set_username(record.text(12, ModemAuth::nameField));
    auth.set_password(record.text(12 + ModemAuth::nameField, ModemAuth::nameField));
    OnModem(TERM::ModemProceeding(TERM::ModemProceeding::auth::id, auth));
}

void ModemSlot::OnAcctInformation(const ModemAuth::Record& record)
{
    TERM::MdmAccounting accounting;
    auto put = [&](BASE::INTEGER64Bits& value, unsigned offset) {
        // Each 64-bit counter is a high word at `offset` and a low word at offset+4.
        value.set_high(int32_t(record.word(offset)));
        value.set_low(int32_t(record.word(offset + 4)));
    };
    put(accounting.set_octetsOut(), 24);
    put(accounting.set_octetsIn(), 32);
    put(accounting.set_packetsOut(), 40);
    put(accounting.set_packetsIn(), 48);
    // The time is a single word at octet 56, so its high half is set to zero.
    accounting.set_time().set_low(int32_t(record.word(56)));
    accounting.set_time().set_high(0);
    OnModem(TERM::ModemProceeding(TERM::ModemProceeding::acct::id, accounting));
}
