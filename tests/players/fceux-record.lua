-- Records the NES sound chip every frame, for the NES player's test. Run by
-- fceux --loadlua with these in the environment:
--   TALLISK_FRAMES         the file to write, one line a frame:
--                          FRAME STATE HZ VOLUME (pulse 1) HZ VOLUME (pulse 2) HZ VOLUME (triangle)
--   TALLISK_STATE_ADDRESS  where the program keeps its state (0 before the
--                          song, 1 while it plays, 2 after its end)
--   TALLISK_MAX_FRAMES     the most frames to run
-- It stops 60 frames after the state reaches 2, or at the limit, and ends fceux.
local out = assert(io.open(os.getenv("TALLISK_FRAMES"), "w"))
local state = tonumber(os.getenv("TALLISK_STATE_ADDRESS"))
local limit = tonumber(os.getenv("TALLISK_MAX_FRAMES"))
emu.speedmode("maximum")
local after = 0
for _ = 1, limit do
  emu.frameadvance()
  local chip = sound.get().rp2a03
  local now = memory.readbyte(state)
  out:write(string.format("%d %d %.5f %.4f %.5f %.4f %.5f %.4f\n", emu.framecount(), now,
    chip.square1.frequency, chip.square1.volume, chip.square2.frequency, chip.square2.volume,
    chip.triangle.frequency, chip.triangle.volume))
  if now == 2 then
    after = after + 1
    if after >= 60 then
      break
    end
  end
end
out:close()
emu.exit()
