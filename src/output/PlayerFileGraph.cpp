/*
 * Adapts a player window in file-output mode to the FileGraphOwner calls a file maker uses to
 * build, start and poll the movie's graph. MakeFile comes first: it creates the window, sets the
 * least end, lets the caller's connector attach to the engine's video and audio filters, and
 * reloads from 0. Until then, and again after Cleanup, StartFile and IsRunning give false and
 * StartError is empty. A SetLeastEnd made later waits for the next MakeFile.
 */
#include "output/PlayerFileGraph.h"

#include "engine/graph/EGraphBuilder.h"
#include "engine/player/PlayerWnd.h"
#include "model/ClipList.h"
#include "model/MovieFormat.h"

#include <atomic>

namespace orvik {

namespace {

class PlayerFileGraph : public FileGraphOwner {
public:
    bool MakeFile(const MovieFormat& format, ClipList& list, Connector connector) override {
        window_ = std::make_unique<PlayerWnd>(kFileOutputMode);
        window_->SetMode(kFileOutputMode);
        // Exactly one picture per frame of the format, to the movie's end.
        window_->Engine().switches.timeResampler = true;
        window_->Engine().SetLeastEnd(leastEnd_);
        window_->Engine().SetFileOutputConnector(
            [connector](EGraphBuilder& graph, mf::BaseFilter* video, mf::BaseFilter* audio) {
                return connector(graph.Graph(), video, audio);
            });
        // A window error only raises a flag, which is read back through Aborted.
        window_->SetErrorHandler([this](long) { aborted_ = true; });
        window_->SetMovieFormat(format);
        window_->SetClipList(&list);
        return window_->Reload(0);
    }
    void SetLeastEnd(int32_t end) override { leastEnd_ = end; }
    bool StartFile() override { return window_ && window_->StartFile(); }
    std::string StartError() const override { return window_ ? window_->LastError() : ""; }
    bool IsRunning() override { return window_ && window_->IsRunning(); }
    bool Aborted() override { return aborted_.load(); }
    void Cleanup() override {
        if (!window_)
            return;
        window_->Cleanup();
        window_.reset();
    }
    ~PlayerFileGraph() override { Cleanup(); }

private:
    static constexpr int kFileOutputMode = 5;
    std::unique_ptr<PlayerWnd> window_;
    std::atomic<bool> aborted_{false};
    int32_t leastEnd_ = 0;
};

} // namespace

std::unique_ptr<FileGraphOwner> MakePlayerFileGraph() {
    return std::make_unique<PlayerFileGraph>();
}

} // namespace orvik
