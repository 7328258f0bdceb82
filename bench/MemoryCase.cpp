// The memory figures, measured outside any timing: resident memory with
// requests waiting in the call queue, and heap allocations per decoded
// value against TinyXML's own tree.
#include <cstdio>
#include <stdexcept>

#include <tinyxml.h>

#include "BenchMemory.h"
#include "BenchSupport.h"

namespace bench {

void RunMemory(const CBenchConfig& config, std::ostream& out)
{
    char line[256];
    out << "\n| Memory                                       |        value |\n"
           "|----------------------------------------------|--------------|\n";

    // Heap allocations per decoded value: the reader of the engine against
    // TinyXML's own parse of the same text (which builds the tree the reader
    // walks).
    if (AllocationCounting()) {
        for (const CPayload& payload : Payloads()) {
            if (payload.m_dValues <= 0)
                continue;
            std::string xml;
            CFlexCall::BuildXML("bench", payload.m_vArgs, xml);
            std::string name;
            ASArray args;
            uint64_t before = Allocations();
            CFlexCallQueue::ParseFlexXML(xml, name, args);
            const double engine = double(Allocations() - before) / payload.m_dValues;
            before = Allocations();
            {
                TiXmlDocument document;
                document.Parse(xml.c_str());
            }
            const double tree = double(Allocations() - before) / payload.m_dValues;
            std::snprintf(line, sizeof line, "| allocations per decoded value, %-14s | %12.2f |\n",
                          payload.m_pName, engine);
            out << line;
            std::snprintf(line, sizeof line, "|   of which TinyXML's tree, %-18s | %12.2f |\n",
                          payload.m_pName, tree);
            out << line;
        }
    } else {
        out << "| allocations per decoded value                |    (native) |\n";
    }

    // Peak resident memory with requests queued and no worker to take them.
    const size_t queued = config.m_bSmoke ? 1000 : 100000;
    CWindow window;
    CFlexCall::Init(window.Handle());
    CASRequest request;
    request.m_sXML = IncomingDocument();
    request.m_iFlashID = 3;
    CFlexCallQueue::Start(0);
    const uint64_t before = ResidentBytes();
    const uint64_t bytesBefore = AllocatedBytes();
    for (size_t i = 0; i < queued; ++i)
        CFlexCallQueue::AddCall(request);
    const double heapPerRequest = double(AllocatedBytes() - bytesBefore) / double(queued);
    const uint64_t queuedRss = ResidentBytes();
    const uint64_t peak = PeakResidentBytes();
    // Workers take the queued requests (their counts survive Stop and
    // Start); all of them answer before the queue is stopped again.
    CFlexCallQueue::Stop();
    CFlexCallQueue::Start(4);
    const bool drained = window.WaitForCallbacks(queued, kDeadline);
    CFlexCallQueue::Stop();
    CFlexCall::Init(nullptr);
    if (!drained)
        throw std::runtime_error("memory: the queued requests were not all answered");

    std::snprintf(line, sizeof line, "| requests queued                              | %12zu |\n",
                  queued);
    out << line;
    std::snprintf(line, sizeof line, "| document size (bytes)                        | %12zu |\n",
                  request.m_sXML.size());
    out << line;
    std::snprintf(line, sizeof line, "| resident before queuing (MiB)                | %12.1f |\n",
                  double(before) / 1048576);
    out << line;
    std::snprintf(line, sizeof line, "| resident with the requests queued (MiB)      | %12.1f |\n",
                  double(queuedRss) / 1048576);
    out << line;
    std::snprintf(line, sizeof line, "| peak resident of the process so far (MiB)    | %12.1f |\n",
                  double(peak) / 1048576);
    out << line;
    std::snprintf(line, sizeof line, "| resident growth per queued request (bytes)   | %12.0f |\n",
                  queuedRss > before ? double(queuedRss - before) / double(queued) : 0.0);
    out << line;
    if (AllocationCounting()) {
        // The baseline of a queued request is the document it carries.
        std::snprintf(line, sizeof line, "| heap bytes per queued request                | %12.0f |\n",
                      heapPerRequest);
        out << line;
        std::snprintf(line, sizeof line, "|   / document size (ratio)                    | %12.2f |\n",
                      heapPerRequest / double(request.m_sXML.size()));
        out << line;
    }
}

} // namespace bench
