// The C interface family: the same incoming call and the same sent call
// through the C functions and through the class interface, in one run, so
// the C layer's own cost (status, handle table, copies of arguments and
// results) shows as their ratio.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "BenchModule.h"
#include "BenchSupport.h"
#include "TesviaEngineC.h"
#include "TestMovie.h"

namespace bench {

namespace {

// "ExecuteLocalFunction" of a module function that only counts, queued with
// TesviaAddCall, with no host window: the C form of incoming-nowindow/1.
class CIncomingThroughC : public CBenchCase {
public:
    explicit CIncomingThroughC(size_t batch) : m_uiBatch(batch)
    {
        m_sName = "c-incoming/1";
        m_dOpsPerUnit = double(batch);
        m_sDocument = IncomingDocument("BenchModule.AnswerCounted");
    }
    void Setup() override
    {
        if (TesviaInit(nullptr) != TESVIA_OK || TesviaStart(1) != TESVIA_OK)
            throw std::runtime_error(m_sName + ": " + TesviaLastError());
        m_ullDone = BenchAnswered();
    }
    void RunUnit() override
    {
        for (size_t i = 0; i < m_uiBatch; ++i)
            TesviaAddCall(m_sDocument.data(), m_sDocument.size(), 3);
        m_ullDone += m_uiBatch;
        if (!BenchWaitFor(m_ullDone, int(std::chrono::milliseconds(kDeadline).count())))
            throw std::runtime_error(m_sName + ": the module function was not called");
    }
    void Teardown() override { TesviaStop(); }

private:
    const size_t m_uiBatch;
    std::string m_sDocument;
    uint64_t m_ullDone = 0;
};

// Sent method calls from one caller, answered by the window while it
// handles them: through CASObject::Call, or through TesviaValueCall with
// the result freed again.
class CSentCall : public CBenchCase {
public:
    CSentCall(bool throughC, int calls) : m_bThroughC(throughC), m_iCalls(calls)
    {
        m_sName = throughC ? "c-sent/1" : "cpp-sent/1";
        m_dOpsPerUnit = calls;
    }
    void Setup() override
    {
        m_pWindow.emplace();
        m_pMovie.reset(new CTestMovie(1, "sent"));
        m_pMovie->DescribeType("Stage", {"ping"}, {});
        m_pMovie->SetMethod("Stage", "ping", [](CMovieCall&) { return CASObject(1.0); });
        m_pMovie->SetRoot(m_pMovie->NewObject("Stage"));
        m_pWindow->SetMovie(m_pMovie->Hook());
        m_pBridge = nullptr;
        CFlexCall::Init(m_pWindow->Handle());
        CBridgeManager::Cleanup();
        CBridgeManager::RegisterDefaultCallbacks(new CBridgeUp(this, &CSentCall::BridgeUp));
        CFlexCallQueue::Start(1);
        m_pMovie->Announce();
        {
            std::unique_lock<std::mutex> lock(m_mtxUp);
            if (!m_cvUp.wait_for(lock, kDeadline, [&] { return m_pBridge != nullptr; }))
                throw std::runtime_error(m_sName + ": the bridge did not come up");
        }
        m_pBridge->Root(m_oRoot);
        if (TesviaBridgeRoot(reinterpret_cast<TesviaBridge>(m_pBridge), &m_hRoot) != TESVIA_OK)
            throw std::runtime_error(m_sName + ": " + TesviaLastError());
        const std::string answer = QuickAnswer();
        m_pWindow->SetMovie([answer](const std::string&, CASResponse* record) {
            CFlexCallQueue::AddResponse(record->m_uiResponseID, answer);
        });
    }
    void RunUnit() override
    {
        for (int i = 0; i < m_iCalls; ++i) {
            if (m_bThroughC) {
                TesviaValue result = nullptr;
                double number = 0;
                if (TesviaValueCall(m_hRoot, TESVIA_TEXT("ping"), nullptr, 0, &result) != TESVIA_OK ||
                    TesviaValueGetNumber(result, &number) != TESVIA_OK)
                    throw std::runtime_error(m_sName + ": " + TesviaLastError());
                TesviaValueFree(result);
            } else {
                double number = 0;
                if (!CUtilityFunc::GetASValue(m_oRoot.Call("ping"), number))
                    throw std::runtime_error(m_sName + ": the answer did not arrive");
            }
        }
    }
    void Teardown() override
    {
        TesviaValueFree(m_hRoot);
        m_hRoot = nullptr;
        m_oRoot = CASObject();
        CFlexCallQueue::Stop();
        CFlexCall::Init(nullptr);
        CBridgeManager::Cleanup();
        m_pWindow.reset();
        m_pMovie.reset();
    }

private:
    static void BridgeUp(void* owner, CFlexBridge* bridge)
    {
        CSentCall& self = *static_cast<CSentCall*>(owner);
        {
            std::lock_guard<std::mutex> guard(self.m_mtxUp);
            self.m_pBridge = bridge;
        }
        self.m_cvUp.notify_all();
    }

    const bool m_bThroughC;
    const int m_iCalls;
    std::optional<CWindow> m_pWindow;
    std::unique_ptr<CTestMovie> m_pMovie;
    std::mutex m_mtxUp; // guards m_pBridge while the bridge comes up
    std::condition_variable m_cvUp;
    CFlexBridge* m_pBridge = nullptr;
    CASObject m_oRoot;
    TesviaValue m_hRoot = nullptr;
};

} // namespace

void AddCInterfaceCases(const CBenchConfig& config, CCases& cases)
{
    cases.emplace_back(new CIncomingThroughC(config.m_bSmoke ? 8 : 500));
    const int calls = config.m_bSmoke ? 2 : 200;
    cases.emplace_back(new CSentCall(false, calls));
    cases.emplace_back(new CSentCall(true, calls));
}

} // namespace bench
