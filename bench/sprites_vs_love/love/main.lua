-- The sprite scene of sprite_scene.py for the other engine: N 32x32 sprites that move and bounce at the
-- edges, drawn one call each, frames counted after a warm-up and the rate printed as "bench fps <n>".
-- Arguments: count, warm-up frames, measured frames.
local W, H, S = 640, 480, 32
local sprites = {}
local image
local count, warm, frames = 1000, 60, 300
local n, t0 = 0, 0

-- The same picture as the runtime's sprite: a disc shaded by position, transparent outside.
local function pixel(x, y)
    local cx, cy = x - 15.5, y - 15.5
    if cx * cx + cy * cy > 15.5 * 15.5 then return 0, 0, 0, 0 end
    return (64 + x * 6) / 255, (64 + y * 6) / 255, 200 / 255, 1
end

function love.load(args)
    count = tonumber(args[1]) or count
    warm = tonumber(args[2]) or warm
    frames = tonumber(args[3]) or frames
    io.stderr:write("renderer: " .. select(2, love.graphics.getRendererInfo()) .. " " .. select(4, love.graphics.getRendererInfo()) .. "\n")
    love.math.setRandomSeed(1)
    local data = love.image.newImageData(S, S)
    data:mapPixel(function(x, y) return pixel(x, y) end)
    image = love.graphics.newImage(data)
    image:setFilter("nearest", "nearest")
    for i = 1, count do
        sprites[i] = {
            x = love.math.random(0, W - S), y = love.math.random(0, H - S),
            dx = love.math.random() * 8 - 4, dy = love.math.random() * 8 - 4,
        }
    end
end

function love.update()
    for i = 1, count do
        local s = sprites[i]
        s.x = s.x + s.dx
        s.y = s.y + s.dy
        if s.x < 0 or s.x > W - S then s.dx = -s.dx end
        if s.y < 0 or s.y > H - S then s.dy = -s.dy end
    end
    n = n + 1
    if n == warm then t0 = love.timer.getTime() end
    if n == warm + frames then
        print(string.format("bench fps %.2f", frames / (love.timer.getTime() - t0)))
        io.stdout:flush()
        love.event.quit()
    end
end

function love.draw()
    love.graphics.clear(0.2, 0.2, 0.25)
    for i = 1, count do
        local s = sprites[i]
        love.graphics.draw(image, s.x, s.y)
    end
end

-- The stock loop sleeps a millisecond every frame; the scene runs unthrottled.
function love.run()
    if love.load then love.load(love.arg.parseGameArguments(arg), arg) end
    if love.timer then love.timer.step() end
    return function()
        love.event.pump()
        for name, a, b, c, d, e, f in love.event.poll() do
            if name == "quit" then return a or 0 end
            love.handlers[name](a, b, c, d, e, f)
        end
        love.update(love.timer.step())
        love.graphics.origin()
        love.graphics.clear(love.graphics.getBackgroundColor())
        love.draw()
        love.graphics.present()
    end
end
