/*
 * Compiles the chosen nodelist files line by line into an index in memory and hands it to Commit
 * only when it is complete. A stop seen before that point, a read error or a compiler failure
 * therefore leaves the existing output file untouched. While Run works, it publishes counters and
 * file names that Progress gathers into one snapshot for display. The lock covers only the texts
 * and file numbers in progress_; the counters are read outside it.
 */
#include "config/nodelist/NdlCompilation.h"

#include "config/nodelist/NdlCompiler.h"
#include "config/nodelist/NdlInputFiles.h"
#include "config/nodelist/NodeLookup.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "core/io/xIo.h"
#include "core/text/xText.h"
#include "platform/FileOpen.h"
#include "platform/StoredFiles.h"

TCompileJob CompileJobFromConfig() {
    TCompileJob job;
    {
        TCfgLock lock;
        if (CfgExists() && Cfg().NodelistData && Cfg().NodelistData->Files.get()) {
            const TStringColl& files = *Cfg().NodelistData->Files;
            for (int64_t i = 0; i < files.Count(); ++i)
                job.Entries.push_back(ExpandHomePath(files.StringAt(i)));
        }
    }
    job.DefaultZone = GetDefaultZone();
    job.OutFile = CurrentNodelistFile();
    return job;
}

// The sign is put on last so that it does not count as a digit: 1234567 gets commas before its
// digits 2 and 5, giving 1,234,567.
std::string WithThousands(int64_t n) {
    std::string digits = Format("%d", n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

TNdlCompilation::TNdlCompilation(TCompileJob job) : job_(std::move(job)) {
    // The function keeps a pointer to this object, so the object must stay where it is for as long
    // as Commit can be called.
    Commit = [this](std::string_view index, std::string& error) {
        return plat::ReplaceFileAtomically(job_.OutFile, index, plat::ReplaceMode::KeepMode, error);
    };
}

void TNdlCompilation::SetError(const std::string& text) {
    std::lock_guard guard(lock_);
    progress_.Error = text;
}

TCompileProgress TNdlCompilation::Progress() const {
    TCompileProgress p;
    {
        std::lock_guard guard(lock_);
        p = progress_;
    }
    // Read one by one while Run may be going on, so these values can be a line apart from each
    // other.
    p.Lines = lines_;
    p.Nodes = nodes_;
    p.Nets = nets_;
    p.Zone = zone_;
    p.Net = net_;
    p.Percent = percent_;
    return p;
}

bool TNdlCompilation::Run(const std::atomic<bool>& stop) {
    std::vector<std::string> files = ChooseNodelistFiles(job_.Entries);
    // Entries go through the choice of files above, while job_.Files are taken as they are and
    // compiled after them.
    files.insert(files.end(), job_.Files.begin(), job_.Files.end());
    int64_t totalBytes = 0;
    for (const std::string& file : files) {
        plat::FileStatus status;
        // The sizes are summed beforehand as the base of the percentage; a file without a status
        // adds nothing.
        if (plat::StatPath(file, status)) totalBytes += status.Size;
    }
    {
        std::lock_guard guard(lock_);
        progress_.FileCount = static_cast<int32_t>(files.size());
    }
    TxMemoryStream index;
    TNdlCompiler compiler(index);
    compiler.Log = NodelistLog;
    int64_t doneBytes = 0;
    std::string line;
    for (size_t i = 0; i < files.size() && !stop; ++i) {
        {
            std::lock_guard guard(lock_);
            progress_.FileIndex = static_cast<int32_t>(i + 1);
            progress_.CurrentFile = files[i];
        }
        std::unique_ptr<TTextReader> reader = OpenTextReader(files[i]);
        if (!reader) {
            // A file that vanished since it was chosen contributes nothing, like a missing one.
            NodelistLog(Format("Nodelist %s cannot be read", files[i]));
            continue;
        }
        compiler.BeginFile(job_.DefaultZone);
        while (!stop && reader->ReadLine(line)) {
            ++lines_;
            const bool nodeLine = compiler.AddLine(line);
            nodes_ = compiler.NodeCount.load();
            nets_ = compiler.NetCount.load();
            zone_ = compiler.CurZone.load();
            net_ = compiler.CurNet.load();
            // With files of 300 and 100 bytes, 50 bytes into the second give (300 + 50) * 100 /
            // 400 = 87. The test avoids a division by zero when no size is known.
            if (totalBytes > 0)
                percent_ = static_cast<int32_t>((doneBytes + reader->Consumed()) * 100 / totalBytes);
            if (nodeLine && AfterNodeLine) AfterNodeLine();
        }
        // Unlike a file that cannot be opened, one that breaks off midway ends the run, since an
        // index built from part of it would replace a complete one.
        if (reader->ReadFailed()) {
            SetError(Format("Nodelist %s could not be read to its end", files[i]));
            return false;
        }
        doneBytes += reader->TotalSize();
    }
    // The loops also end on a stop, so it is tested again here before a partial index can be
    // finished. A stop that comes later no longer prevents the commit.
    if (stop) return false;
    compiler.Finish();
    // Taken once more so that Progress shows the counts as they stand after Finish.
    nodes_ = compiler.NodeCount.load();
    nets_ = compiler.NetCount.load();
    if (compiler.Failed()) {
        SetError("The compiled nodelist could not be written whole");
        return false;
    }
    std::string error;
    const auto bytes = index.Bytes();
    if (!Commit({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, error)) {
        SetError(error);
        return false;
    }
    // Set outright because rounding or a skipped file can leave the running figure below 100.
    percent_ = 100;
    return true;
}
