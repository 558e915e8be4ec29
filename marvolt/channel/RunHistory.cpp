/*
 * Keeps a bounded stack of running states for Undo and mirrors it to a file. The newest state is
 * at the back, where states are added and taken off, while the bound trims the front. Loading
 * replaces what is in memory, so it belongs before the first state is kept. A change made
 * afterwards rewrites the whole file.
 */
#include "marvolt/channel/RunHistory.hpp"

#include "marvolt/settings/KeptJson.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <algorithm>

namespace marvolt::channel {

namespace json = boost::json;

namespace {

/// The running item's id, as a run names it (a number counts as its text); empty: none.
std::optional<std::string> runningItem(const json::object& run)
{
    const json::value* item = run.if_contains("item");
    if (item == nullptr || item->is_null()) return std::nullopt;
    if (const json::string* text = item->if_string()) return std::string(*text);
    return json::serialize(*item);
}

}  // namespace

std::string keptHistoryPath(const std::string& settingsPath)
{
    return settingsPath + ".undo";
}

// A bound of 0 is raised to 1, so the last state kept can be taken back.
RunHistory::RunHistory(std::string file, std::size_t most, Write write)
    : file_(std::move(file)), most_(std::max<std::size_t>(most, 1)), write_(std::move(write))
{}

void RunHistory::load()
{
    runs_.clear();
    const json::value kept = settings::readKeptJson(file_);
    const json::array* runs = kept.if_array();
    if (runs == nullptr) return;
    for (const json::value& run : *runs) {
        if (run.is_object()) runs_.push_back(run.get_object());
    }
    while (runs_.size() > most_) runs_.pop_front();
}

void RunHistory::keep(json::object run)
{
    // With a bound of 3 and A, B, C held, keeping D leaves B, C, D.
    runs_.push_back(std::move(run));
    while (runs_.size() > most_) runs_.pop_front();
    save();
}

std::optional<json::object> RunHistory::takeLast()
{
    if (runs_.empty()) return std::nullopt;
    json::object last = std::move(runs_.back());
    runs_.pop_back();
    // Written at once, else a restart would offer the state just taken a second time.
    save();
    return last;
}

void RunHistory::keepOnlyItems(const std::vector<std::string>& ids)
{
    const std::size_t before = runs_.size();
    std::erase_if(runs_, [&ids](const json::object& run) {
        const std::optional<std::string> item = runningItem(run);
        // A state with no running item names nothing that could be missing, so it stays.
        return item && std::find(ids.begin(), ids.end(), *item) == ids.end();
    });
    if (runs_.size() != before) save();
}

void RunHistory::save()
{
    if (file_.empty() || !write_) return;
    json::array runs;
    for (const json::object& run : runs_) runs.emplace_back(run);
    write_(file_, json::serialize(runs) + "\n");
}

}  // namespace marvolt::channel
