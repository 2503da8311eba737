/*
 * Merges three versions of a document in two steps. plan compares them key by key through decide
 * and notes, for each list, a side and an index per record, and for the settings a side per
 * account; the only records it keeps are those the device lost. documentFrom then replays these
 * notes, moving remote records and copying local ones. The indexes point into the documents given
 * to plan, so a document edited or reordered between the two steps would yield wrong records.
 * Lists and settings still flagged unchanged stay in the remote document untouched.
 */
#include "BVSyncMerge.h"

#include "BVKeyedLists.h"
#include "BVStoreDocument.h"

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// The result refers into document, which must outlive it. The empty array is static so that a
// missing or mistyped list can be returned by reference too.
const Json& listOrEmpty(const Json& document, const char* key)
{
    static const Json empty = Json::array();
    const Json* value = valueForKey(document, key);
    return value && value->is_array() ? *value : empty;
}

const Json& objectOrEmpty(const Json& document, const char* key)
{
    static const Json empty = Json::object();
    const Json* value = valueForKey(document, key);
    return value && value->is_object() ? *value : empty;
}

// One side's list with the key of each record and where each usable key stands.
struct Keyed {
    const Json& list;
    std::vector<std::optional<std::string>> keys;
    // Views into the strings of keys, so keys must be complete before this is filled: growing it
    // later, or copying the whole object, would leave the views on the wrong storage.
    std::unordered_map<std::string_view, std::size_t> at;

    Keyed(const Json& records, const BVKeyOf& keyOf, std::unordered_set<std::string_view>& repeated)
        : list(records)
    {
        keys.reserve(list.size());
        for (const Json& record : list) keys.push_back(keyOf(record));
        at.reserve(list.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!keys[i]) continue;
            // The first position stays in at. The set is shared by the three lists, so a key
            // repeated in one of them becomes unusable in all.
            if (!at.emplace(*keys[i], i).second) repeated.insert(*keys[i]);
        }
    }
    const Json* find(std::string_view key) const
    {
        auto it = at.find(key);
        return it == at.end() ? nullptr : &list[it->second];
    }
};

// The outcome for one key present locally and remotely (either may be absent: nullptr).
enum class Take { Remote, Local, Neither };
struct Decision {
    Take take;
    bool localLost;  // the device's record lost out (changed on both sides)
    bool localWork;  // the merge takes something of the device's
};

// The order of the tests matters. Equality comes first, so the same edit made on both sides is no
// conflict. With no base record, two different records under one key count as changed on both: the
// remote one is taken and localLost is set.
Decision decide(const Json* base, const Json* local, const Json* remote)
{
    if (local && remote) {
        if (*local == *remote) return {Take::Remote, false, false};
        if (base && *remote == *base) return {Take::Local, false, true}; // changed here only
        if (base && *local == *base) return {Take::Remote, false, false}; // changed there only
        return {Take::Remote, true, false};                               // changed on both
    }
    if (remote) {
        // Deleted here: unchanged there it goes; changed there the remote record wins.
        if (base && *remote == *base) return {Take::Neither, false, true};
        return {Take::Remote, false, false};
    }
    if (local) {
        if (!base) return {Take::Local, false, true}; // added here
        // Deleted there: unchanged here it goes; changed here the deletion wins, the record is kept aside.
        return {Take::Neither, !(*local == *base), false};
    }
    return {Take::Neither, false, false};
}

} // namespace

// Example for one list, with base A1 B1 C1, local A2 B1 D1 and remote A1 B2 C1: A changed here
// (local index 0), B changed there (remote index 1), C was deleted here and gets no pick, D is new
// here (local index 2). The merged list is A2 B2 D1, nothing is lost and keepsLocalWork_ is true.
BVSyncMerge BVSyncMerge::plan(const Json& base, const Json& local, const Json& remote)
{
    BVSyncMerge merge;
    merge.lostLocal_ = Json::object();
    merge.lostLocal_["version"] = 2;

    for (const auto& [name, keyOf] : BVKeyedLists()) {
        std::unordered_set<std::string_view> repeated;
        const Keyed b(listOrEmpty(base, name), keyOf, repeated);
        const Keyed l(listOrEmpty(local, name), keyOf, repeated);
        const Keyed r(listOrEmpty(remote, name), keyOf, repeated);
        // Meaningful only once b, l and r are all built, since each may add to repeated.
        auto usable = [&](const std::optional<std::string>& key) { return key && !repeated.count(*key); };

        ListPlan list;
        list.name = name;
        list.picks.reserve(r.list.size() + 8);
        Json lost = Json::array();
        for (std::size_t i = 0; i < r.list.size(); ++i) {
            // Without a usable key the record can't be paired with a local one, so it is kept even
            // if the device deleted its own.
            if (!usable(r.keys[i])) {
                list.picks.push_back({false, i});
                continue;
            }
            const std::string& key = *r.keys[i];
            const Json* mine = l.find(key);
            const Decision d = decide(b.find(key), mine, &r.list[i]);
            if (d.localLost) lost.push_back(*mine);
            // A deletion made here counts as work too: no record is picked, yet the result differs
            // from the remote document.
            merge.keepsLocalWork_ = merge.keepsLocalWork_ || d.localWork;
            if (d.take == Take::Remote) list.picks.push_back({false, i});
            else if (d.take == Take::Local) list.picks.push_back({true, l.at.at(key)});
            if (d.take != Take::Remote) list.unchanged = false;
        }
        // The base is asked as well as the remote list: a keyless record equal to one in the base
        // but gone from the remote list was deleted there, and adding it would bring it back.
        BVContentIndex remoteContent(r.list), baseContent(b.list);
        for (std::size_t i = 0; i < l.list.size(); ++i) {
            const Json& record = l.list[i];
            if (usable(l.keys[i])) {
                const std::string& key = *l.keys[i];
                if (r.at.count(key)) continue; // decided with the remote records
                const Decision d = decide(b.find(key), &record, nullptr);
                if (d.localLost) lost.push_back(record);
                if (d.take == Take::Local) {
                    list.picks.push_back({true, i});
                    list.unchanged = false;
                    merge.keepsLocalWork_ = true;
                }
                continue;
            }
            // Told by content: new here unless the remote list or the base holds it.
            if (remoteContent.holds(record) || baseContent.holds(record)) continue;
            list.picks.push_back({true, i});
            list.unchanged = false;
            merge.keepsLocalWork_ = true;
        }
        const std::string_view listName = name;
        // These two lists are written even when empty; any other appears only if it lost a record.
        if (!lost.empty() || listName == bvstore::kInvoicesKey || listName == bvstore::kRevenuesKey)
            merge.lostLocal_[name] = std::move(lost);
        merge.lists_.push_back(std::move(list));
    }

    const Json& b = objectOrEmpty(base, bvstore::kSettingsByUserKey);
    const Json& l = objectOrEmpty(local, bvstore::kSettingsByUserKey);
    const Json& r = objectOrEmpty(remote, bvstore::kSettingsByUserKey);
    auto find = [](const Json& object, const std::string& key) -> const Json* {
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    };
    Json lostSettings = Json::object();
    auto take = [&](const std::string& account, const Json* mine, const Json* theirs) {
        const Decision d = decide(find(b, account), mine, theirs);
        if (d.localLost) lostSettings[account] = *mine;
        merge.keepsLocalWork_ = merge.keepsLocalWork_ || d.localWork;
        if (d.take != Take::Neither) merge.settings_.emplace_back(account, d.take == Take::Local);
        if (d.take != Take::Remote) merge.settingsUnchanged_ = false;
    };
    // Remote accounts come first, then those held only here, so each account is decided once.
    for (auto it = r.begin(); it != r.end(); ++it) take(it.key(), find(l, it.key()), &*it);
    for (auto it = l.begin(); it != l.end(); ++it)
        if (!find(r, it.key())) take(it.key(), &*it, nullptr);
    if (!lostSettings.empty()) merge.lostLocal_[bvstore::kSettingsByUserKey] = std::move(lostSettings);
    return merge;
}

Json BVSyncMerge::documentFrom(Json remote, const Json& local) const
{
    if (!remote.is_object()) remote = Json::object();
    for (const ListPlan& list : lists_) {
        if (list.unchanged) continue;
        Json* remoteList = remote.contains(list.name) && remote[list.name].is_array() ? &remote[list.name] : nullptr;
        const Json& localList = listOrEmpty(local, list.name);
        Json merged = Json::array();
        merged.get_ref<Json::array_t&>().reserve(list.picks.size());
        // A remote pick exists only if plan found a remote array, so remoteList is not null here.
        // Each remote index is picked at most once, so no record is moved from twice.
        for (const Pick& pick : list.picks) {
            // Two statements, not a conditional: one of "const Json&" and "Json&&" makes a const
            // value, which push_back would copy whole.
            if (pick.local)
                merged.push_back(localList[pick.index]);
            else
                merged.push_back(std::move((*remoteList)[pick.index]));
        }
        if (merged.empty() && !remoteList) continue; // a list neither side holds stays absent
        remote[list.name] = std::move(merged);
    }
    if (!settingsUnchanged_) {
        const Json& localSettings = objectOrEmpty(local, bvstore::kSettingsByUserKey);
        Json* remoteSettings = remote.contains(bvstore::kSettingsByUserKey) &&
                                       remote[bvstore::kSettingsByUserKey].is_object()
                                   ? &remote[bvstore::kSettingsByUserKey]
                                   : nullptr;
        Json merged = Json::object();
        for (const auto& [account, fromLocal] : settings_) {
            if (fromLocal)
                merged[account] = localSettings.at(account);
            else
                merged[account] = std::move((*remoteSettings)[account]);
        }
        // If the remote document has no settings and the accounts here were all deleted there,
        // merged is empty and the key stays absent.
        if (!merged.empty() || remoteSettings) remote[bvstore::kSettingsByUserKey] = std::move(merged);
    }
    return remote;
}
