#pragma once

// A file-output graph for the making tests: a picture file and a sound
// file played by the stock source stand in for the movie's picture and
// sound outputs, which the file-writer connection under test then takes.

#include "output/FileGraphOwner.h"
#include "platform/mf/EventCode.h"
#include "platform/mf/FilterGraph.h"
#include "platform/mf/Result.h"

#include <chrono>
#include <memory>
#include <string>

namespace orvik::test {

class SourceFileGraph : public FileGraphOwner {
public:
    SourceFileGraph(std::string video, std::string audio)
        : videoPath_(std::move(video)), audioPath_(std::move(audio)) {}

    bool MakeFile(const MovieFormat&, ClipList&, Connector connector) override {
        graph_ = std::make_unique<mf::FilterGraph>();
        graph_->SetNoClock();
        std::shared_ptr<mf::BaseFilter> video, audio;
        if (!videoPath_.empty() &&
            mf::Failed(graph_->AddSourceFilter(videoPath_, "Picture", &video)))
            return false;
        if (!audioPath_.empty() && mf::Failed(graph_->AddSourceFilter(audioPath_, "Sound", &audio)))
            return false;
        return connector(*graph_, video.get(), audio.get());
    }
    bool StartFile() override {
        running_ = mf::Succeeded(graph_->Run());
        return running_;
    }
    // Takes the graph's events, waiting a little for the next one (the
    // callers poll until a deadline).
    bool IsRunning() override {
        Drain(50);
        return running_;
    }
    bool Aborted() override {
        Drain(0);
        return aborted_;
    }
    void Cleanup() override {
        if (graph_)
            graph_->Stop();
        graph_.reset();
        running_ = false;
    }
    mf::FilterGraph* Graph() { return graph_.get(); }

private:
    void Drain(int timeoutMs) {
        if (!graph_)
            return;
        long code = 0;
        intptr_t p1 = 0, p2 = 0;
        while (mf::Succeeded(graph_->GetEvent(&code, &p1, &p2, timeoutMs))) {
            if (code == mf::kEcComplete)
                running_ = false;
            if (code == mf::kEcErrorAbort || code == mf::kEcStreamErrorStopped) {
                aborted_ = true;
                running_ = false;
            }
            timeoutMs = 0;
        }
    }

    std::string videoPath_, audioPath_;
    std::unique_ptr<mf::FilterGraph> graph_;
    bool running_ = false;
    bool aborted_ = false;
};

} // namespace orvik::test
