// The controller's register map as the engine uses it. All registers are
// 32-bit, little-endian, at offsets from the controller's register base.
// Global registers lie below 0x2000; phy n (0..7) has a window at
// 0x2000 + 0x400 n, and the phy registers below are given for phy 0.

#pragma once

#define VERDO_REGISTER_WINDOW_SIZE 0x8000

//
// Global registers
//
#define VERDO_GLOBAL_TEST_REG 0x000         // 0 written and read back; then 0x0000FFFF
#define VERDO_IOST_BASE_LO_REG 0x008
#define VERDO_IOST_BASE_HI_REG 0x00C
#define VERDO_ITCT_BASE_LO_REG 0x010
#define VERDO_ITCT_BASE_HI_REG 0x014
#define VERDO_BREAKPOINT_BASE_LO_REG 0x018
#define VERDO_BREAKPOINT_BASE_HI_REG 0x01C
#define VERDO_SATA_DIRECT_REG 0x020         // a bit per phy: SATA device attached directly
#define VERDO_PHY_PORT_NUM_MA_REG 0x028     // 4 bits per phy: its port; 0xF none, bit 3: no wide-port member
#define VERDO_PHY_LINK_RATE_REG 0x030       // 4 bits per phy: codes 8, 9, 10, 11
#define VERDO_ITCT_CLR_REG 0x044            // device id in bits 0-15, bit 16 = clear request
#define VERDO_ITCT_CLR_REQUEST BIT16
#define VERDO_STP_BREAKPOINT_BASE_LO_REG 0x058
#define VERDO_STP_BREAKPOINT_BASE_HI_REG 0x05C
#define VERDO_SATA_INIT_FIS_BASE_LO_REG 0x060
#define VERDO_SATA_INIT_FIS_BASE_HI_REG 0x064
#define VERDO_IOMB_PROC1_STATUS_REG 0x104   // bits 0-23 = 0x80000: busy
#define VERDO_IOMB_PROC1_STATUS_MASK 0x00FFFFFFU
#define VERDO_IOMB_PROC1_BUSY 0x80000U
#define VERDO_PHY_INT_SUMMARY_REG 0x148     // 4 bits per phy
#define VERDO_OQ_INT_STATUS_REG 0x1B0       // a bit per CQ; write 1 << q to acknowledge
#define VERDO_ITCT_CLR_STATUS_REG 0x1C0     // bit 15 = device table clear done; write 0x8000
#define VERDO_ITCT_CLR_DONE BIT15
#define VERDO_PHY_CTRL_INT_REG 0x1C8        // bit 31 while a phy control interrupt is served

// Delivery queue q: base low, base high, depth, write pointer (software),
// read pointer (hardware).
#define VERDO_DQ_STRIDE 0x14
#define VERDO_DQ_BASE_LO_REG(q) (0x260 + VERDO_DQ_STRIDE * (q))
#define VERDO_DQ_BASE_HI_REG(q) (0x264 + VERDO_DQ_STRIDE * (q))
#define VERDO_DQ_DEPTH_REG(q) (0x268 + VERDO_DQ_STRIDE * (q))
#define VERDO_DQ_WPTR_REG(q) (0x26C + VERDO_DQ_STRIDE * (q))
#define VERDO_DQ_RPTR_REG(q) (0x270 + VERDO_DQ_STRIDE * (q))
// Completion queue q: base low, base high, depth, write pointer (hardware),
// read pointer (software).
#define VERDO_CQ_STRIDE 0x14
#define VERDO_CQ_BASE_LO_REG(q) (0x4E0 + VERDO_CQ_STRIDE * (q))
#define VERDO_CQ_BASE_HI_REG(q) (0x4E4 + VERDO_CQ_STRIDE * (q))
#define VERDO_CQ_DEPTH_REG(q) (0x4E8 + VERDO_CQ_STRIDE * (q))
#define VERDO_CQ_WPTR_REG(q) (0x4EC + VERDO_CQ_STRIDE * (q))
#define VERDO_CQ_RPTR_REG(q) (0x4F0 + VERDO_CQ_STRIDE * (q))
// A word per delivery queue, zeroed at start.
#define VERDO_DQ_WORD_REG(q) (0xC90 + 4 * (q))

#define VERDO_AXI_MASTER_STATUS_REG 0x5100  // 0 when idle
#define VERDO_AXI_STATUS_REG 0x5150         // 3 when idle
#define VERDO_AXI_STATUS_IDLE 3U

//
// Phy registers (phy 0; add VERDO_PHY_STRIDE per phy)
//
#define VERDO_PHY_BASE 0x2000
#define VERDO_PHY_STRIDE 0x400
#define VERDO_PHY_REG(Phy, Offset) ((Offset) + VERDO_PHY_STRIDE * (Phy))

#define VERDO_PHY_CFG_REG 0x2000            // bit 0 enable; bit 2 electrical cable (set) / optical
#define VERDO_PHY_CFG_ENABLE BIT0
#define VERDO_PHY_CFG_ELECTRIC BIT2
#define VERDO_PHY_SAS_DEVICE_UP_REG 0x2094  // bit 1 pulsed when a SAS end device comes up
#define VERDO_PHY_TX_IDENTIFY_REG 0x209C    // six words of the transmitted identify frame
#define VERDO_PHY_RX_IDENTIFY_REG 0x20C4    // six words received; top four bits of the first: device type
#define VERDO_PHY_IDENTIFY_WORDS 6
#define VERDO_PHY_INT_STATUS_REG 0x21B4     // bit 2 phy up, bit 4 phy down; write the bit to acknowledge
#define VERDO_PHY_DMA_TX_STATUS_REG 0x2200  // bit 22 = idle
#define VERDO_PHY_DMA_TX_IDLE BIT22
#define VERDO_PHY_DMA_RX_STATUS_REG 0x2224  // bits 26-27 = 3 when idle
#define VERDO_PHY_DMA_RX_IDLE_MASK (3U << 26)
#define VERDO_PHY_DOWN_HANDLING_REG 0x22B4  // 1 while a phy-down event is handled
#define VERDO_PHY_UP_HANDLING_REG 0x22BC    // 1 while a phy-up event is handled
